#!/usr/bin/env bash
# Checks korvanta-serve over loopback with nothing but bash:
#   serve_check.sh <korvanta-serve> <scratch folder>
# Starts it with a scratch home and an empty install folder, reads the page address from the
# first line of its output, and checks that only the run's secret (query, then cookie) opens the
# page and the command endpoint, that index.html carries the command bridge and the page
# security policy, that commands answer through the command table (net_state; an unknown
# command's error; get_data without a data set) only for this server's own origin and as JSON,
# and that a message nested too deeply is refused while the server keeps serving.
set -euo pipefail

serve=$1
work=$2/serve-check
rm -rf "$work"
mkdir -p "$work/home" "$work/install"

fail() {
  echo "FAIL: $*" >&2
  [ -f "$work/stderr.log" ] && { echo "--- server stderr:" >&2; tail -n 20 "$work/stderr.log" >&2; }
  exit 1
}

HOME=$work/home XDG_CONFIG_HOME=$work/home/.config \
  "$serve" --install "$work/install" >"$work/stdout.log" 2>"$work/stderr.log" &
pid=$!
trap 'kill "$pid" 2>/dev/null || true' EXIT

url=
for _ in $(seq 100); do
  url=$(head -n 1 "$work/stdout.log" 2>/dev/null || true)
  [ -n "$url" ] && break
  kill -0 "$pid" 2>/dev/null || fail "korvanta-serve ended before printing its address"
  sleep 0.1
done
[[ $url =~ ^http://127\.0\.0\.1:([0-9]+)/\?key=([0-9a-f]{32,})$ ]] || fail "first line is not a loopback page address: '$url'"
port=${BASH_REMATCH[1]}
secret=${BASH_REMATCH[2]}

# request METHOD PATH [BODY [COOKIE [ORIGIN [TYPE]]]]: prints the raw response (headers and
# body). ORIGIN defaults to the server's own ("-" sends none), TYPE to application/json.
request() {
  local method=$1 path=$2 body=${3:-} cookie=${4:-} origin=${5:-http://127.0.0.1:$port}
  local type=${6:-application/json}
  exec 3<>"/dev/tcp/127.0.0.1/$port"
  {
    printf '%s %s HTTP/1.1\r\nHost: 127.0.0.1:%s\r\nConnection: close\r\n' "$method" "$path" "$port"
    [ -n "$cookie" ] && printf 'Cookie: %s\r\n' "$cookie"
    [ "$origin" != - ] && printf 'Origin: %s\r\n' "$origin"
    printf 'Content-Type: %s\r\nContent-Length: %d\r\n\r\n%s' "$type" "${#body}" "$body"
  } >&3
  timeout 10 cat <&3
  exec 3<&-
}
status() { head -n 1 <<<"$1" | tr -d '\r' | cut -d' ' -f2; }
header() { grep -i "^$2:" <<<"$1" | head -n 1 | cut -d' ' -f2- | tr -d '\r'; }

# The secret in the query: a cookie and a redirect to the same address without the key.
first=$(request GET "/?chart=x&key=$secret")
[ "$(status "$first")" = 303 ] || fail "the first request: $(head -n 1 <<<"$first")"
[ "$(header "$first" Location)" = "/?chart=x" ] || fail "redirect to '$(header "$first" Location)'"
set_cookie=$(header "$first" Set-Cookie)
[[ $set_cookie == "korvanta_serve=$secret; "*HttpOnly* ]] || fail "Set-Cookie: '$set_cookie'"
cookie="other=1; ${set_cookie%%;*}"

page=$(request GET / "" "$cookie")
[ "$(status "$page")" = 200 ] || fail "the page with the cookie: $(head -n 1 <<<"$page")"
grep -q '<script src="/korvanta-serve-bridge.js"></script>' <<<"$page" || fail "index.html lacks the command bridge"
grep -qi '^Content-Security-Policy: default-src' <<<"$page" || fail "index.html lacks the page security policy"
bridge=$(request GET /korvanta-serve-bridge.js "" "$cookie")
[ "$(status "$bridge")" = 200 ] || fail "the bridge script: $(head -n 1 <<<"$bridge")"

# Without the secret, or with a wrong one, everything is refused.
for c in "" "korvanta_serve=${secret}0" "korvanta_serve=" "x=korvanta_serve=$secret"; do
  for path in / /index.html /korvanta-serve-bridge.js "/?key=${secret}0" "/?key="; do
    answer=$(request GET "$path" "" "$c")
    [ "$(status "$answer")" = 403 ] || fail "GET $path with cookie '$c': $(head -n 1 <<<"$answer")"
  done
  answer=$(request POST /cmd '{"cmd":"net_state","args":{}}' "$c")
  [ "$(status "$answer")" = 403 ] || fail "POST /cmd with cookie '$c': $(head -n 1 <<<"$answer")"
done

cmd() { request POST /cmd "$1" "$cookie" | tail -n 1; }
answer=$(cmd '{"cmd":"net_state","args":{}}')
[ "$answer" = '{"ok":true,"value":{"online":false,"locked":false,"asked":false,"kind":null}}' ] || fail "net_state: $answer"
answer=$(cmd '{"cmd":"no_such_command","args":{}}')
[ "$answer" = '{"ok":false,"error":"unknown command: no_such_command"}' ] || fail "unknown command: $answer"
answer=$(cmd '{"cmd":"get_data","args":{"name":"graph"}}')
[[ $answer == '{"ok":false,"error":"read graph.enc: '* ]] || fail "get_data without a data set: $answer"
answer=$(cmd 'not json')
[[ $answer == '{"ok":false,"error":'* ]] || fail "a message that is not JSON: $answer"
answer=$(request POST /cmd '{"cmd":"net_state","args":{}}' "$cookie" http://127.0.0.1:$port 'Application/JSON; charset=utf-8' | tail -n 1)
[[ $answer == '{"ok":true,'* ]] || fail "JSON with a character set: $answer"

# Only the page of this server may run a command: another origin (another program's page on
# this PC, which the browser sends the cookie from as well), none, or a body that is not
# declared JSON (what a page of another origin can send without asking) gets 403.
lock='{"cmd":"net_lock","args":{}}'
for origin in "http://127.0.0.1:$((port + 1))" "http://localhost:$port" "null" "http://127.0.0.1:${port}0" -; do
  answer=$(request POST /cmd "$lock" "$cookie" "$origin")
  [ "$(status "$answer")" = 403 ] || fail "POST /cmd from origin '$origin': $(head -n 1 <<<"$answer")"
done
for type in text/plain application/x-www-form-urlencoded multipart/form-data application/jsonp; do
  answer=$(request POST /cmd "$lock" "$cookie" "" "$type")
  # 403, or 400 where the server cannot even read the body (multipart without a boundary).
  [[ $(status "$answer") == 40[03] ]] || fail "POST /cmd as $type: $(head -n 1 <<<"$answer")"
done
[ ! -e "$work/install/bridge.lock" ] || fail "a refused request locked the PC"

# 100,000 nested arrays as arguments: an error answer, and the server goes on serving.
deep=$(printf '%*s' 100000 '' | tr ' ' '[')$(printf '%*s' 100000 '' | tr ' ' ']')
answer=$(cmd '{"cmd":"net_request","args":'"$deep"'}')
[ "$answer" = '{"ok":false,"error":"a command'"'"'s arguments may not be nested so deeply"}' ] ||
  fail "deeply nested arguments: ${answer:0:200}"
answer=$(cmd '{"cmd":"net_state","args":{}}')
[[ $answer == '{"ok":true,'* ]] || fail "net_state after a deeply nested message: $answer"

kill -0 "$pid" 2>/dev/null || fail "korvanta-serve ended while serving"
echo "korvanta-serve answered at $url"
