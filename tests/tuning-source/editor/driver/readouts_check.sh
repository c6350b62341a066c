#!/usr/bin/env bash
# What the editor reads back from the engine, through the scripted driver:
# one case a line of readouts.table (script, state file), each against its
# committed transcript; the statistics box also against sorvane-probe stats
# on the same scales as .scl files.
set -u
bin="$SORVANE_BINARY_DIR/tools/editor-snapshot/editor_snapshot"
probe="$SORVANE_BINARY_DIR/tools/sorvane-probe/sorvane-probe"
here="$SORVANE_SOURCE_DIR/tests/tuning-source/editor/driver"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
fail=0

while read -r script state; do
  case "$script" in ''|'#'*) continue ;; esac
  if ! "$bin" --editor zirade --state "$here/$state" --backend sw --drive "$here/$script.drive" \
      --expect "$here/$script.transcript" >"$script.out" 2>"$script.err"; then
    echo "FAIL: $script.drive:"; grep -v ALSA "$script.err"; diff "$here/$script.transcript" "$script.out" | head -40; fail=1
  fi
done <"$here/readouts.table"

# The text of a tag in the n-th block of stats.out that names scale "$1".
shown() { awk -v s="$1" -v t="$2" '
  /^tag 2 / { on = index($0, s) > 0 }
  on && $1 == "tag" && $2 == t { sub(/^[^"]*"/, ""); sub(/"$/, ""); print; exit }' stats.out; }
for pair in "twelve:1 : 12-EDO" "nineteen:2 : 19-EDO" "thirtyone:3 : 31-EDO" "seven:4 : seven-limit"; do
  file="${pair%%:*}"; name="${pair#*:}"
  "$probe" stats "$here/stats/$file.scl" >"$file.stats" || { echo "FAIL: sorvane-probe stats $file.scl"; fail=1; continue; }
  limit=$(awk '$1 == "primeLimit" { print ($2 == -1 ? "-" : $2) }' "$file.stats")
  variety=$(awk '$1 == "maxVariety" { print $2 }' "$file.stats")
  propriety=$(sed -n 's/^propriety [0-9]* //p' "$file.stats")
  for check in "716:$limit" "717:$variety" "719:$propriety"; do
    got=$(shown "$name" "${check%%:*}")
    [ "$got" = "${check#*:}" ] || { echo "FAIL: $name tag ${check%%:*} shows \"$got\", the probe \"${check#*:}\""; fail=1; }
  done
done
exit $fail
