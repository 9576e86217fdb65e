#!/usr/bin/env bash
# Start-up of korvanta-desktop on a virtual X display, in milliseconds: from starting the
# program until the page reports "page ready" (the chart is up and the start-up screen goes).
#   bench/desktop_startup.sh [build folder (default build)] [runs (default 10)]
# The program is killed after each run. The first run starts with an empty web-view profile (cold), the
# others reuse it (warm). Reports the cold figure and the warm median, p95, min and max.
# Needs xvfb-run (scripts/setup installs it). A benchmark, not a test: it asserts nothing.
set -euo pipefail

measure() {
  local exe=$1 runs=$2 scratch
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' RETURN
  mkdir -p "$scratch/install/data" "$scratch/home"
  cp "$exe" "$scratch/install/korvanta-desktop"
  [ -f "$DATA_ROOT/bin/data/graph.enc" ] && cp "$DATA_ROOT/bin/data/"*.enc "$scratch/install/data/"
  export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home/.config XDG_DATA_HOME=$scratch/home/.local/share
  export XDG_CACHE_HOME=$scratch/home/.cache
  mkdir -p "$XDG_CONFIG_HOME/com.korvanta.app"
  echo '{"online":false,"asked":true,"kind":"bridge"}' >"$XDG_CONFIG_HOME/com.korvanta.app/internet.json"
  local times=() i
  for ((i = 0; i < runs; i++)); do
    local start end="" line pid
    start=$(date +%s%N)
    exec 3< <(exec "$scratch/install/korvanta-desktop" 2>&1)
    pid=$!
    while IFS= read -r -t 30 line <&3; do
      if [[ $line == *"page ready"* ]]; then end=$(date +%s%N); break; fi
    done
    kill "$pid" 2>/dev/null || true
    exec 3<&-
    wait "$pid" 2>/dev/null || true
    [ -n "$end" ] || { echo "run $i: page not ready within 30 s" >&2; continue; }
    times+=($(((end - start) / 1000000)))
  done
  [ ${#times[@]} -gt 1 ] || { echo "not enough runs succeeded" >&2; exit 1; }
  echo "cold start (empty profile): ${times[0]} ms"
  local warm
  warm=$(printf '%s\n' "${times[@]:1}" | sort -n)
  local n
  n=$(echo "$warm" | wc -l)
  local median p95 min max
  median=$(echo "$warm" | sed -n "$(((n + 1) / 2))p")
  p95=$(echo "$warm" | sed -n "$(((n * 95 + 99) / 100))p")
  min=$(echo "$warm" | head -1)
  max=$(echo "$warm" | tail -1)
  echo "warm start, $n runs: median ${median} ms, p95 ${p95} ms, min ${min} ms, max ${max} ms"
}

if [ "${1:-}" = "--on-display" ]; then
  shift
  measure "$@"
  exit 0
fi

cd "$(dirname "$0")/.."
build=${1:-build}
runs=${2:-10}
exe=$build/bin/korvanta-desktop
[ -x "$exe" ] || { echo "no $exe: build first (scripts/build)" >&2; exit 1; }
DATA_ROOT=$(sed -n 's/^KORVANTA_DATA_ROOT:PATH=//p' "$build/CMakeCache.txt")
export DATA_ROOT
exec xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$(pwd)/bench/desktop_startup.sh" --on-display \
  "$(realpath "$exe")" "$((runs + 1))"
