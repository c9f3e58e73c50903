#!/usr/bin/env bash
# The guide's code is the examples' code: every fenced block of docs/guide.md
# (```cpp, ```cmake) must stand, line for line, in a file under examples/.
# A block that drifted from the example fails here and names its first line.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
guide="$root/docs/guide.md"
status=0
block=""
inside=0
checked=0
while IFS= read -r line || [ -n "$line" ]; do
  if [ $inside -eq 0 ] && [[ "$line" =~ ^\`\`\`(cpp|cmake|xml)$ ]]; then
    inside=1
    block=""
    continue
  fi
  if [ $inside -eq 1 ] && [ "$line" = '```' ]; then
    inside=0
    checked=$((checked + 1))
    found=0
    while IFS= read -r -d '' file; do
      # The block's lines, in order and next to each other, somewhere in the file.
      # The block travels in the environment: awk -v would read its backslashes as escapes.
      if BLOCK="$block" awk 'BEGIN { n = split(ENVIRON["BLOCK"], want, "\n") }
           { lines[NR] = $0 }
           END { for (i = 1; i + n - 1 <= NR; ++i) { ok = 1
                   for (j = 1; j <= n; ++j) if (lines[i + j - 1] != want[j]) { ok = 0; break }
                   if (ok) exit 0 }
                 exit 1 }' "$file"; then
        found=1
        break
      fi
    done < <(find "$root/examples" -type f \( -name '*.cpp' -o -name '*.h' -o -name 'CMakeLists.txt' -o -name '*.cmake' -o -name '*.xml' \) -print0)
    if [ $found -eq 0 ]; then
      echo "check-guide: a block of docs/guide.md is in no file of examples/: $(head -n 1 <<<"$block")"
      status=1
    fi
    continue
  fi
  if [ $inside -eq 1 ]; then
    if [ -z "$block" ]; then block="$line"; else block="$block"$'\n'"$line"; fi
  fi
done < "$guide"
[ $status -eq 0 ] && echo "check-guide: all $checked code blocks of the guide are the examples' own"
exit $status
