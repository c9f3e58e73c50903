#!/bin/sh
# The kesto-demo script's words: --help, an unknown word, and a recording
# that ends by itself after --seconds=N.
# Usage: kesto-demo-words.sh KESTO_DEMO
set -eu
tool=${1:?usage: kesto-demo-words.sh KESTO_DEMO}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

status=0
"$tool" --help >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 0 ] || fail "--help ended with $status"
[ ! -s "$work/err" ] || fail "--help wrote to stderr: $(cat "$work/err")"
grep -q '^  kesto-demo record GAME DEMO \[--data FOLDER\] \[--seconds=N\] \[-- SWITCH...\]$' "$work/out" ||
    fail "--help printed no usage: $(cat "$work/out")"

status=0
"$tool" recrod game demo.dmo >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "an unknown word ended with $status"
[ "$(cat "$work/err")" = 'kesto-demo: unknown word "recrod": the first word is record, goldens or --help' ] ||
    fail "an unknown word was told as: $(cat "$work/err")"

# A stand-in game that records until it is asked to end, as the framework's
# games do on SIGTERM.
cat >"$work/game" <<'GAME'
#!/bin/sh
demo=${2#-demofile=}
trap 'echo "quit recorded" >"$demo"; exit 0' TERM
while :; do sleep 0.05; done
GAME
chmod +x "$work/game"
status=0
"$tool" record "$work/game" "$work/demos/short.dmo" --seconds=wait >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 2 ] || fail "--seconds=wait ended with $status"
[ "$(cat "$work/err")" = 'kesto-demo: --seconds needs a whole number of seconds over 0, not "wait"' ] ||
    fail "--seconds=wait was told as: $(cat "$work/err")"
start=$(date +%s)
status=0
"$tool" record "$work/game" "$work/demos/short.dmo" --seconds=1 >"$work/out" 2>"$work/err" || status=$?
took=$(($(date +%s) - start))
[ "$status" -eq 0 ] || fail "a timed recording ended with $status: $(cat "$work/err")"
[ "$(cat "$work/demos/short.dmo")" = "quit recorded" ] || fail "the game was not ended the orderly way"
[ "$(cat "$work/out")" = "recorded $work/demos/short.dmo" ] || fail "a timed recording said: $(cat "$work/out")"
[ "$took" -le 5 ] || fail "a recording of 1 second took $took"

# A game that ends without writing its demo is not a recording.
printf '#!/bin/sh\nexit 0\n' >"$work/silent"
chmod +x "$work/silent"
status=0
"$tool" record "$work/silent" "$work/demos/short.dmo" >"$work/out" 2>"$work/err" || status=$?
[ "$status" -eq 1 ] || fail "a game that wrote no demo ended with $status"
[ "$(cat "$work/err")" = "kesto-demo: the game wrote no demo $work/demos/short.dmo (status 0)" ] ||
    fail "a game that wrote no demo was told as: $(cat "$work/err")"
echo "kesto-demo: --help, unknown words and timed recordings"
