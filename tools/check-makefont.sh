#!/usr/bin/env bash
# kesto-makefont as a game developer meets it: its usage on standard output,
# clear refusals of bad input, and Zorbit's fonts made again byte for byte
# (data/fonts is what the golden frames were drawn with).
# Usage: tools/check-makefont.sh KESTO_MAKEFONT
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
makefont=${1:?usage: tools/check-makefont.sh KESTO_MAKEFONT}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "check-makefont: $*"; exit 1; }
# fontconfig keeps its parsed configuration for the life of the process; in
# a sanitised build that is not the tool's leak (tests/LeakSuppressions.cpp).
printf 'leak:libfontconfig.so\n' >"$work/lsan"
export LSAN_OPTIONS="suppressions=$work/lsan:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

"$makefont" --help >"$work/help" 2>"$work/help.err" || fail "--help exits $?"
head -n 1 "$work/help" | grep -qx 'Usage: kesto-makefont \[options\] FONT SIZE OUTPUT' || fail "--help prints no usage"
[ -s "$work/help.err" ] && fail "--help writes to standard error"

# Each refusal names what was wrong and exits with 1 (unreadable input) or 2 (usage).
printf 'not a font\n' >"$work/notes.ttf"
expect() {
  local status=$1 text=$2; shift 2
  local got=0
  "$makefont" "$@" >"$work/out" 2>"$work/err" || got=$?
  [ "$got" -eq "$status" ] || fail "$* exits $got, not $status"
  grep -qF -- "$text" "$work/err" || fail "$* says '$(cat "$work/err")', not '$text'"
}
expect 1 "cannot read font $work/missing.ttf: no such file or unreadable" "$work/missing.ttf" 12 "$work/out/a"
expect 1 "cannot read font $work/notes.ttf: not a font file" "$work/notes.ttf" 12 "$work/out/a"
expect 2 "SIZE is 4 to 256 pixels: 3" "DejaVu Sans" 3 "$work/out/a"
expect 2 "unknown option --frob" --frob "DejaVu Sans" 12 "$work/out/a"
expect 2 "needs FONT SIZE OUTPUT, got 2 words" "DejaVu Sans" 12
expect 2 "--back is outline:R, shadow or none: --back=glow" --back=glow "DejaVu Sans" 12 "$work/out/a"
expect 2 "--chars needs characters in UTF-8: --chars=caf"$'\xe9' --chars=caf$'\xe9' "DejaVu Sans" 12 "$work/out/a"
expect 1 "no installed font has the character U+F0000" --chars=$'\xf3\xb0\x80\x80' "DejaVu Sans" 12 "$work/out/a"

# Zorbit's fonts, exactly.
bash "$root/tools/make-fonts.sh" "$makefont" "$work/fonts" >/dev/null
for file in show.txt show_body.png show_back.png nolt.txt nolt_body.png nolt_back.png; do
  cmp -s "$work/fonts/$file" "$root/data/fonts/$file" || fail "$file differs from data/fonts/$file"
done

# A body alone, from a font file, and the descriptor reads back as a font.
"$makefont" --back=none /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf 12 "$work/plain/mono.txt" >/dev/null
[ -f "$work/plain/mono.txt" ] && [ -f "$work/plain/mono_body.png" ] || fail "no body-only font written"
[ -e "$work/plain/mono_back.png" ] && fail "a body-only font has a Back sheet"
grep -q 'CreateLayerFrom Back' "$work/plain/mono.txt" && fail "a body-only descriptor names a Back layer"
# Characters beyond Latin-1: Cyrillic from the face itself, Japanese from the
# installed face that has it; the descriptor names them in UTF-8.
"$makefont" --back=none --chars=$'\xd0\x96\xd0\xb6\xe6\x97\xa5' "DejaVu Sans" 12 "$work/wide/w.txt" >/dev/null ||
  fail "--chars with Cyrillic and Japanese failed (Japanese needs the Debian package fonts-droid-fallback)"
for c in $'\xd0\x96' $'\xd0\xb6' $'\xe6\x97\xa5' $'\xe9'; do
  grep -qF "'$c'" "$work/wide/w.txt" || fail "the descriptor lacks '$c'"
done
echo "kesto-makefont: usage, refusals, characters beyond Latin-1 and Zorbit's fonts checked"
