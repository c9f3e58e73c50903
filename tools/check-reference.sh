#!/usr/bin/env bash
# The API reference builds from the installed headers without a single
# warning (every public class and function documented), and a browser shows
# it: headless Chromium renders the main page, whose title must stand in the
# page, and every local link and picture of the main page and the class list
# names a file of the reference.
# Usage: tools/check-reference.sh BUILD_FOLDER (configured with doxygen found)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:?usage: tools/check-reference.sh BUILD_FOLDER}" && pwd)
html="$build/docs/reference/html"
rm -rf "$build/docs/reference"
cmake --build "$build" --target kesto_doc >/dev/null \
  || { echo "check-reference: the reference did not build (a warning above, or no doxygen at configure time)"; exit 1; }

title=$(sed -n '1s/^# *\(.*[^ ]\) *{#mainpage}$/\1/p' "$root/docs/reference.md")
[ -n "$title" ] || { echo "check-reference: docs/reference.md does not open with '# Title {#mainpage}'"; exit 1; }

profile=$(mktemp -d)
trap 'rm -rf "$profile"' EXIT
render() {
  chromium --headless --no-sandbox --disable-gpu --disable-dev-shm-usage --user-data-dir="$profile" \
           --dump-dom "file://$html/$1" 2>/dev/null
}

status=0
links=0
for page in index.html annotated.html; do
  [ -f "$html/$page" ] || { echo "check-reference: no $page in $html"; exit 1; }
  dom=$(render "$page")
  if ! grep -q '<body' <<<"$dom"; then
    echo "check-reference: the browser showed nothing for $page"
    status=1
    continue
  fi
  if [ "$page" = index.html ] && ! grep -qF "$title" <<<"$dom"; then
    echo "check-reference: the browser did not render the main page \"$title\""
    status=1
  fi
  # The links the browser sees; other sites, mail and in-page anchors aside.
  while IFS= read -r target; do
    case "$target" in
      http:* | https:* | mailto:* | javascript:* | '#'* | '') continue ;;
    esac
    file=${target%%#*}
    file=${file%%\?*}
    links=$((links + 1))
    if [ ! -e "$html/$file" ]; then
      echo "check-reference: $page links to a missing file: $target"
      status=1
    fi
  done < <(grep -oE '(href|src)="[^"]*"' <<<"$dom" | sed -E 's/^(href|src)="(.*)"$/\2/' | sort -u)
done
classes=$(grep -c 'class="el"' "$html/annotated.html" || true)
if [ "$classes" -eq 0 ]; then
  echo "check-reference: the class list is empty"
  status=1
fi
[ $status -eq 0 ] && echo "check-reference: \"$title\" renders, $classes classes listed, all $links local links resolve"
exit $status
