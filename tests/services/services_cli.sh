#!/usr/bin/env bash
# korvanta-services as an administrator runs it: an account made on the command line, the
# server over HTTPS on a free loopback port with a throw-away certificate, the credential traded
# for a session, a voyage saved and read back, the feeds read from files, a clean stop.
set -euo pipefail
bin="$1"; fixtures="$2"
work=$(mktemp -d /tmp/korvanta-svc-cli-XXXXXX)
server=""
cleanup() { [ -n "$server" ] && kill "$server" 2>/dev/null || true; rm -rf "$work"; }
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/log" ] && cat "$work/log" >&2; exit 1; }

openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 1 -subj /CN=127.0.0.1 \
  -addext subjectAltName=IP:127.0.0.1 -keyout "$work/key.pem" -out "$work/cert.pem" 2>/dev/null

credential=$("$bin" account add mate@ship.example --data "$work/data")
[[ "$credential" == kv1.* ]] || fail "account add printed '$credential'"
"$bin" account add mate@ship.example --data "$work/data" 2>/dev/null && fail "a second account with one address"
"$bin" account list --data "$work/data" | grep -q '^mate@ship.example' || fail "account list"

"$bin" --data "$work/data" --listen 127.0.0.1:0 --cert "$work/cert.pem" --key "$work/key.pem" \
  --navwarn-source "$fixtures/nga_broadcast_warn.json" --incidents-source "$fixtures/nga_asam.json" \
  >"$work/out" 2>"$work/log" &
server=$!
for _ in $(seq 100); do grep -q listening "$work/out" 2>/dev/null && break; sleep 0.1; done
url=$(sed -n 's/^korvanta-services listening on \(https:\/\/[^ ]*\) .*/\1/p' "$work/out")
[ -n "$url" ] || fail "no address printed"
c() { curl -sS --cacert "$work/cert.pem" -A KorvantaDesktop/1.0.3 "$@"; }

session=$(c -X POST -H 'Content-Type: application/json' -d "{\"credential\":\"$credential\"}" "$url/desk/session")
token=$(jq -r .session <<<"$session")
[ "$(jq -r .email <<<"$session")" = mate@ship.example ] || fail "desk session: $session"
code=$(c -o /dev/null -w '%{http_code}' -X POST -d '{"credential":"kv1.nobody.wrong"}' "$url/desk/session")
[ "$code" = 401 ] || fail "a wrong credential answered $code"

c -X PUT -H "Authorization: Bearer $token" -d '{"name":"Rotterdam → Singapore","meta":{"nm":8288.4},"body":{"v":1,"p":["NLRTM","SGSIN"]}}' \
  "$url/api/voyages/vAbCdEfGhIjKl" >/dev/null
[ "$(c -H "Authorization: Bearer $token" "$url/api/voyages" | jq -r '.voyages[0].name')" = "Rotterdam → Singapore" ] \
  || fail "voyage list"
[ "$(c -H "Authorization: Bearer $token" "$url/api/voyages/vAbCdEfGhIjKl" | jq -c .body.p)" = '["NLRTM","SGSIN"]' ] \
  || fail "voyage body"

for _ in $(seq 50); do [ "$(c "$url/navwarn" | jq '.warnings | length')" = 4 ] && break; sleep 0.1; done
[ "$(c "$url/navwarn" | jq '.warnings | length')" = 4 ] || fail "navwarn feed"
[ "$(c "$url/incidents" | jq '.incidents | length')" -ge 0 ] || fail "incidents feed"

# The log names requests, never credentials or tokens.
if grep -q -e "$token" -e "${credential##*.}" "$work/log"; then fail "a secret reached the log"; fi
grep -q "POST /desk/session 200" "$work/log" || fail "request log"

# The assistant's model settings: the key only from a file, plain http only to this machine.
echo sk-cli-secret-key >"$work/model.key"
"$bin" --data "$work/data" --listen 127.0.0.1:0 --model-url https://llm.example.org/v1 --model-name m \
  --model-key sk-cli-secret-key >/dev/null 2>"$work/err" && fail "a model key on the command line was taken"
grep -q "takes @FILE" "$work/err" || fail "model key refusal: $(cat "$work/err")"
"$bin" --data "$work/data" --listen 127.0.0.1:0 --model-url http://llm.example.org/v1 --model-name m \
  --model-key "@$work/model.key" >/dev/null 2>"$work/err" && fail "a plain-http model elsewhere was taken"
grep -q "must be https" "$work/err" || fail "plain-http refusal: $(cat "$work/err")"
"$bin" --data "$work/data" --listen 127.0.0.1:0 --model-url https://llm.example.org/v1 \
  >/dev/null 2>"$work/err" && fail "a model address without a model name was taken"
"$bin" --data "$work/data" --listen 127.0.0.1:0 --model-url https://llm.example.org/v1 --model-name m \
  --model-key "@$work/model.key" >"$work/out2" 2>"$work/log2" &
second=$!
for _ in $(seq 100); do grep -q "assistant model" "$work/out2" 2>/dev/null && break; sleep 0.1; done
kill -TERM "$second"; wait "$second" || true
grep -q "assistant model m at https://llm.example.org (key set)" "$work/out2" || fail "model line: $(cat "$work/out2")"
if grep -q sk-cli-secret-key "$work/out2" "$work/log2"; then fail "the model key was printed"; fi

kill -TERM "$server"
wait "$server" || fail "the server did not stop cleanly"
server=""
echo "korvanta-services end to end: ok"
