#!/usr/bin/env bash
# Makes docs/text.png, the guide's picture of UTF-8 text in three scripts
# through the system font and through an image font kesto-makefont makes
# with the sample's characters beyond Latin-1. Headless; needs the Debian
# packages fonts-dejavu-core and fonts-droid-fallback.
# Usage: tools/make-text-shot.sh BUILD_DIR [OUT.png]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: tools/make-text-shot.sh BUILD_DIR [OUT.png]}
out=${2:-$root/docs/text.png}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# fontconfig keeps its parsed configuration for the life of the process; in
# a sanitised build that is not the tool's leak.
printf 'leak:libfontconfig.so\n' >"$work/lsan"
export LSAN_OPTIONS="suppressions=$work/lsan:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
export SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy KESTO_HEADLESS=1
chars=$("$build/MakeTextShot" --chars)
"$build/kesto-makefont" --body=1,0.85 --back=shadow --back-color="(0 0 0 0.8)" --back-offset=1,1 \
  --chars="$chars" "DejaVu Sans:book" 20 "$work/sample" >/dev/null
"$build/MakeTextShot" "$work/sample.txt" "$out"
echo "wrote $out"
