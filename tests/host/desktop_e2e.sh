#!/usr/bin/env bash
# End-to-end check of korvanta-desktop on a virtual X display:
#   desktop_e2e.sh <korvanta-desktop> <host_make_dataset> <x11_window> <data root> <output folder>
# Installs the program into a scratch install folder with a data/graph.enc (the data build's
# when <data root>/bin/data has one, else a small one), starts it with a scratch home and with
# inspector variables set from outside, waits (at most 60 s) until the page reports that
# get_data("graph") succeeded and that net_request's answer (offline: a refusal) came back
# through the main loop, checks the window's size and minimum size and that no inspector
# listens, takes a screenshot (<output folder>/desktop-e2e.png) and closes the window, which
# must end the process. Every wait is bounded; the program is killed whatever happens.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  for f in stdout stderr; do
    [ -f "$work/$f.log" ] && { echo "--- program $f:" >&2; tail -n 40 "$work/$f.log" >&2; }
  done
  exit 1
}

on_display() {
  local desktop=$1 make_dataset=$2 x11_window=$3 data_root=$4 out=$5
  work=$out/desktop-e2e
  rm -rf "$work"
  mkdir -p "$work/install/data" "$work/home"
  cp "$desktop" "$work/install/korvanta-desktop"
  if [ -f "$data_root/bin/data/graph.enc" ]; then
    cp "$data_root/bin/data/graph.enc" "$data_root/bin/data/ports.enc" "$work/install/data/"
  else
    "$make_dataset" "$work/install/data/graph.enc" '{"nodes":[[51.9,4.1],[1.26,103.8]],"edges":[[0,1]]}'
  fi

  export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
  export XDG_CACHE_HOME=$work/home/.cache
  # Answered before: the chart comes up without the first-run question over it.
  mkdir -p "$XDG_CONFIG_HOME/com.korvanta.app"
  echo '{"online":false,"asked":true,"kind":"bridge"}' >"$XDG_CONFIG_HOME/com.korvanta.app/internet.json"
  local port=$((20000 + RANDOM % 20000))
  WEBKIT_INSPECTOR_SERVER=127.0.0.1:$port WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:$((port + 1)) \
    "$work/install/korvanta-desktop" >"$work/stdout.log" 2>"$work/stderr.log" &
  pid=$!
  trap 'kill -9 "$pid" 2>/dev/null || true' EXIT

  # The page writes its progress to the console, which the web view copies to the terminal.
  local start=$SECONDS
  # The real page reports "page ready in N ms · lane graph …"; the placeholder page (a build
  # without the WebAssembly core) "page ready: graph N bytes" and then the relay's answer.
  until grep -qh "page ready" "$work/stdout.log" "$work/stderr.log"; do
    grep -qh "page failed" "$work/stdout.log" "$work/stderr.log" && fail "the page could not load the graph"
    kill -0 "$pid" 2>/dev/null || fail "korvanta-desktop ended before the page was ready"
    ((SECONDS - start < 60)) || fail "the page did not report within 60 s"
    sleep 0.2
  done
  echo "page ready after $((SECONDS - start)) s: $(grep -h "page ready" "$work/stdout.log" "$work/stderr.log")"
  # The relay's reply travels from a worker thread back through the main loop; with no
  # Internet setting the PC is offline and nothing is sent.
  if grep -qh "page ready: graph" "$work/stdout.log" "$work/stderr.log"; then
    local relay=
    for _ in $(seq 50); do
      relay=$(grep -h "relay: " "$work/stdout.log" "$work/stderr.log" | head -n 1)
      [ -n "$relay" ] && break
      sleep 0.2
    done
    [[ "$relay" == *"relay: Korvanta is in Offline Mode. Turn Online Mode on in Settings › Internet to use this"* ]] ||
      fail "relay answer: $relay"
    echo "relay answered: ${relay##*relay: }"
  fi

  local info
  info=$("$x11_window" info Korvanta) || fail "no window titled Korvanta"
  [ "$info" = "size 1280x820 min 900x600" ] || fail "window: $info (want size 1280x820 min 900x600)"
  for p in "$port" "$((port + 1))"; do
    if (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then fail "an inspector listens on port $p"; fi
  done

  # The real page then fades its start-up screen out and removes it.
  if ! grep -qh "page ready: graph" "$work/stdout.log" "$work/stderr.log"; then
    start=$SECONDS
    # … and reads the coastline for the position check in its first idle moment.
    until grep -qh "start-up screen removed" "$work/stdout.log" "$work/stderr.log" &&
      grep -qh "coastline read" "$work/stdout.log" "$work/stderr.log"; do
      ((SECONDS - start < 30)) || fail "the start-up screen was not removed within 30 s of the page being ready"
      sleep 0.2
    done
  fi
  sleep 1  # let the last frame reach the display
  import -window root "$out/desktop-e2e.png" || fail "screenshot failed"
  [ -s "$out/desktop-e2e.png" ] || fail "empty screenshot"
  echo "screenshot: $out/desktop-e2e.png"

  "$x11_window" close Korvanta || fail "could not ask the window to close"
  start=$SECONDS
  while kill -0 "$pid" 2>/dev/null; do
    ((SECONDS - start < 15)) || fail "closing the window did not end the process"
    sleep 0.2
  done
  wait "$pid" || fail "korvanta-desktop exited with status $?"
  trap - EXIT
  echo "window closed, process ended"
}

if [ "${1:-}" = "--on-display" ]; then
  shift
  on_display "$@"
  exit 0
fi

[ $# -eq 5 ] || { echo "usage: $0 <korvanta-desktop> <host_make_dataset> <x11_window> <data root> <output folder>" >&2; exit 2; }
for tool in xvfb-run import; do
  command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
done
mkdir -p "$5"
work=$5/desktop-e2e
exec timeout -k 5 100 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" bash "$0" --on-display "$@"
