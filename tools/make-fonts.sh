#!/usr/bin/env bash
# Zorbit's two image fonts, made with kesto-makefont: "fontShow" (bold
# display text with a dark outline) and "fontNolt" (body text with a soft
# shadow), written as FOLDER/show.* and FOLDER/nolt.*.
# Usage: tools/make-fonts.sh KESTO_MAKEFONT FOLDER
set -euo pipefail
makefont=${1:?usage: tools/make-fonts.sh KESTO_MAKEFONT FOLDER}
folder=${2:?usage: tools/make-fonts.sh KESTO_MAKEFONT FOLDER}
"$makefont" --title=Zorbit --body=1,0.78 --back=outline:2 --back-color="(0 0 0 0.9)" --back-offset=0,1 \
  "DejaVu Sans:bold" 26 "$folder/show"
"$makefont" --title=Zorbit --body=1,0.92 --back=shadow --back-color="(0 0 0 0.75)" --back-offset=1,1 \
  "DejaVu Sans:book" 15 "$folder/nolt"
