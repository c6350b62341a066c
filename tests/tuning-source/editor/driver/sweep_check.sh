#!/usr/bin/env bash
# The editor sweep on the real engine with a 12-step state: a script written
# from the built layout's tree (sweep_script.py) gives every control 1 then 0
# and chooses every menu entry once; a first run finds the popups the lines
# open, the second answers each with every entry and sends every value as a
# gesture. Dialogs are cancelled. Each run must end without a crash or
# sanitizer finding, within its watchdog, with every gesture balanced (host
# edits, the editor's open gestures, the engine's undo group) and the edit log
# settled.
set -u
bin="$SORVANE_BINARY_DIR/tools/editor-snapshot/editor_snapshot"
here="$SORVANE_SOURCE_DIR/tests/tuning-source/editor/driver"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
fail=0
drive() { timeout 60 "$bin" --editor zirade --state "$here/twelve.json" "$@"; }

drive --dump-tree >tree.txt 2>tree.err || { echo "FAIL: --dump-tree:"; cat tree.err; exit 1; }
python3 "$here/sweep_script.py" tree.txt >first.drive || exit 1
for run in first second; do
  drive --drive "$run.drive" >"$run.out" 2>"$run.err"
  rc=$?
  if [ "$rc" != 0 ]; then
    [ "$rc" = 124 ] && echo "FAIL: the $run run hung (watchdog)"
    echo "FAIL: the $run run exits $rc:"; tail -40 "$run.err"; grep '^unbalanced' "$run.out"; fail=1
  fi
  grep -q 'drain timed out' "$run.out" && { echo "FAIL: the $run run: the edit log did not settle"; fail=1; }
  [ "$run" = first ] && python3 "$here/sweep_script.py" tree.txt first.out >second.drive
done
# The sweep reached every control and menu of the tree.
controls=$(grep -o ' tag=[0-9][0-9]*' tree.txt | sort -u | wc -l)
swept=$(grep -c '^> tag [0-9]* 1 gesture$' second.out)
[ "$controls" -gt 100 ] && [ "$swept" -ge "$controls" ] ||
  { echo "FAIL: $swept of $controls controls swept"; fail=1; }
grep -q '^> tag 516 4 gesture$' second.out || { echo "FAIL: the preset menu's entries were not chosen"; fail=1; }
exit $fail
