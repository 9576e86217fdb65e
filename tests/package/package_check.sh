#!/usr/bin/env bash
# Checks the Debian package as an installer would see it:
#   package_check.sh <build folder> <output folder>
# Builds korvanta_<version>_amd64.deb from the build (cpack), checks its control fields and file
# list, unpacks it into a throwaway root, plans a voyage with the unpacked command-line tool,
# starts the unpacked desktop program under a virtual display until its page reports ready, and
# runs lintian, which must report no errors. Every wait is bounded.
set -euo pipefail

# Runs on the virtual display (the script calls itself under xvfb-run): starts the unpacked
# program with a scratch home and waits, at most 60 s, for the page to report ready.
on_display() {
  local program=$1 home=$2
  export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache
  mkdir -p "$XDG_CONFIG_HOME/com.korvanta.app"
  echo '{"online":false,"asked":true,"kind":"bridge"}' >"$XDG_CONFIG_HOME/com.korvanta.app/internet.json"
  "$program" >"$home/stdout.log" 2>"$home/stderr.log" &
  local pid=$! start=$SECONDS
  trap 'kill -9 "$pid" 2>/dev/null || true' EXIT
  until grep -qh "page ready" "$home/stdout.log" "$home/stderr.log"; do
    if grep -qh "page failed" "$home/stdout.log" "$home/stderr.log" || ! kill -0 "$pid" 2>/dev/null ||
       ((SECONDS - start >= 60)); then
      tail -n 20 "$home/stderr.log" >&2
      echo "FAIL: the installed korvanta-desktop did not report page ready" >&2
      exit 1
    fi
    sleep 0.2
  done
  echo "installed korvanta-desktop: $(grep -h -m1 "page ready" "$home/stdout.log" "$home/stderr.log")"
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  trap - EXIT
}
if [ "${1:-}" = "--on-display" ]; then
  on_display "$2" "$3"
  exit 0
fi

build=$1 out=$2
work=$out/package-check
rm -rf "$work"
mkdir -p "$work"

fail() { echo "FAIL: $*" >&2; exit 1; }

version=$("$build/bin/korvanta" --version) || fail "korvanta --version failed"
version=${version#korvanta }
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "unexpected version '$version'"

(cd "$build" && cpack -G DEB -B "$work/cpack" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
deb=$work/cpack/korvanta_${version}_amd64.deb
[ -f "$deb" ] || fail "no $deb (cpack made: $(ls "$work/cpack"))"
echo "package: $(basename "$deb"), $(stat -c %s "$deb") bytes"

# Control fields: the name and version, and dependencies read from the linked libraries.
[ "$(dpkg-deb -f "$deb" Package)" = korvanta ] || fail "Package field"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "Version field"
[ "$(dpkg-deb -f "$deb" Architecture)" = amd64 ] || fail "Architecture field"
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libstdc++6 libgtk-3-0 libwebkit2gtk-4.1-0 libcurl4 zlib1g; do
  [[ ",$depends" == *", $lib "* || ",$depends" == *",$lib "* || ",$depends" == *", $lib,"* || ",$depends" == *", $lib" ]] ||
    fail "Depends lacks $lib: $depends"
done

# File list.
dpkg-deb -c "$deb" | awk '{print $6 ($7 == "->" ? " -> " $8 : "")}' >"$work/files.txt"
for f in ./usr/lib/korvanta/korvanta-desktop ./usr/lib/korvanta/korvanta \
         ./usr/lib/korvanta/data/graph.enc ./usr/lib/korvanta/data/ports.enc ./usr/lib/korvanta/data/seamask.bin \
         ./usr/lib/korvanta/data/land.bin ./usr/lib/korvanta/data/navareas.json ./usr/lib/korvanta/data/navtex.json \
         ./usr/lib/korvanta/data/dsc.json ./usr/lib/korvanta/data/facilities.json \
         "./usr/bin/korvanta -> ../lib/korvanta/korvanta" \
         "./usr/bin/korvanta-desktop -> ../lib/korvanta/korvanta-desktop" \
         ./usr/share/applications/korvanta.desktop ./usr/share/icons/hicolor/scalable/apps/korvanta.svg \
         ./usr/share/man/man1/korvanta.1.gz ./usr/share/man/man1/korvanta-desktop.1.gz \
         ./usr/share/doc/korvanta/copyright ./usr/share/doc/korvanta/CREDITS ./usr/share/doc/korvanta/changelog.gz; do
  grep -qxF "$f" "$work/files.txt" || fail "the package lacks $f"
done
if grep -v '^\./usr/' "$work/files.txt" | grep -qv '^\./$'; then
  fail "files outside /usr: $(grep -v '^\./usr/' "$work/files.txt" | grep -v '^\./$' | head -n 3)"
fi
if command -v desktop-file-validate >/dev/null; then
  dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/korvanta.desktop >"$work/korvanta.desktop"
  desktop-file-validate "$work/korvanta.desktop" || fail "desktop entry does not validate"
fi

# Unpacked into a throwaway root, the programs find their data beside themselves.
root=$work/root
dpkg-deb -x "$deb" "$root"
[ "$("$root/usr/bin/korvanta" --version)" = "korvanta $version" ] || fail "installed korvanta --version"
"$root/usr/bin/korvanta" route NLRTM SGSIN >"$work/route.txt" 2>"$work/route.err" ||
  { cat "$work/route.err" >&2; fail "installed korvanta route NLRTM SGSIN failed"; }
grep -q "Rotterdam" "$work/route.txt" && grep -q "Singapore" "$work/route.txt" && grep -Eq "[0-9],?[0-9]* nm" "$work/route.txt" ||
  { cat "$work/route.txt" >&2; fail "the installed route output lacks the ports or the distance"; }
echo "installed korvanta route NLRTM SGSIN: $(grep -m1 -E ' nm' "$work/route.txt")"
# The installed reference lists: the stations along Rotterdam → Singapore.
"$root/usr/bin/korvanta" stations NLRTM SGSIN >"$work/stations.txt" 2>"$work/stations.err" ||
  { cat "$work/stations.err" >&2; fail "installed korvanta stations NLRTM SGSIN failed"; }
grep -q "NAVAREA" "$work/stations.txt" || { cat "$work/stations.txt" >&2; fail "the installed stations output lacks the NAVAREAs"; }
# The installed coastline: a typed position in Paris is refused as land.
if "$root/usr/bin/korvanta" route "48.85N 2.35E" NLRTM >"$work/land.txt" 2>"$work/land.err" ||
   ! grep -q "is on land" "$work/land.err"; then
  cat "$work/land.txt" "$work/land.err" >&2
  fail "the installed korvanta does not check typed positions against its coastline"
fi

if command -v xvfb-run >/dev/null; then
  mkdir -p "$work/home"
  timeout -k 5 90 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" \
    bash "$0" --on-display "$root/usr/bin/korvanta-desktop" "$work/home" || fail "desktop start"
else
  fail "xvfb-run is missing (scripts/setup installs it)"
fi

# lintian: no errors (warnings are printed for reading).
command -v lintian >/dev/null || fail "lintian is missing (scripts/setup installs it)"
lintian --no-cfg --fail-on error --suppress-tags-from-file /dev/null "$deb" >"$work/lintian.txt" 2>&1 ||
  { cat "$work/lintian.txt" >&2; fail "lintian reports errors"; }
echo "lintian: $(grep -c '^E:' "$work/lintian.txt" || true) errors, $(grep -c '^W:' "$work/lintian.txt" || true) warnings"
cat "$work/lintian.txt"
echo "package check passed"
