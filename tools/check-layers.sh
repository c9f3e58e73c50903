#!/usr/bin/env bash
# Lists the include edges between the framework's folders and fails on any
# that points up. A folder may include only folders below it in this order,
# the one place the order is written (lowest first):
layers=(base platform imagelib sound graphics fonts resources widgets net devtools crash app game)
# The public headers make this layout what game developers see, so the check
# runs over every header and source file of the framework and the game.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
declare -A rank
for i in "${!layers[@]}"; do rank[${layers[$i]}]=$i; done

status=0
declare -A edges
for folder in "${layers[@]}"; do
  [ -d "$root/$folder" ] || { echo "check-layers: folder $folder is missing"; status=1; continue; }
  while IFS= read -r line; do
    file=${line%%:*}
    target=$(sed -E 's/.*#include "([a-z]+)\/.*/\1/' <<<"$line")
    [ "$target" = "$folder" ] && continue
    if [ -z "${rank[$target]+x}" ]; then
      continue  # not one of ours (a third-party folder)
    fi
    edges["$folder -> $target"]=$(( ${edges["$folder -> $target"]:-0} + 1 ))
    if [ "${rank[$target]}" -gt "${rank[$folder]}" ]; then
      echo "check-layers: ${file#"$root"/} includes $target/, which is above $folder/"
      status=1
    fi
  done < <(grep -HE '^[[:space:]]*#[[:space:]]*include "[a-z]+/' "$root/$folder"/*.h "$root/$folder"/*.cpp 2>/dev/null || true)
done
for edge in $(printf '%s\n' "${!edges[@]}" | tr ' ' '_' | sort); do
  echo "  ${edge//_/ } (${edges[${edge//_/ }]})"
done
[ "$status" -eq 0 ] && echo "check-layers: every include points down (${layers[*]})"
exit "$status"
