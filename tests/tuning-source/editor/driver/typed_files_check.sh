#!/usr/bin/env bash
# Typed values and scale files through the editor driver: typed values below
# 1/1 folded into narrow periods, the same interval text typed twice,
# "Save all..." of scales of one name into a private folder, and the save
# buttons and "Save file..." each asking once, for their own scale.
set -u
bin="$SORVANE_BINARY_DIR/tools/editor-snapshot/editor_snapshot"
here="$SORVANE_SOURCE_DIR/tests/tuning-source/editor/driver"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
fail=0
run() { # script state
  if ! "$bin" --editor zirade --state "$here/$2" --backend sw --drive "$here/$1.drive" \
      --expect "$here/$1.transcript" >"$1.out" 2>"$1.err"; then
    echo "FAIL: $1.drive:"; cat "$1.err"; fail=1
  fi
}
run folds twelve.json
run typed_twice fifteen.json

# "Save all..." answers the folder out (relative to the script, so the script
# runs from a copy here): four files, each with its own scale.
mkdir work work/out
cp "$here/save_all.drive" work/
if ! "$bin" --editor zirade --state "$here/clash.json" --backend sw --drive work/save_all.drive \
    >save_all.out 2>save_all.err; then
  echo "FAIL: save_all.drive:"; cat save_all.err; fail=1
fi
got="$(cd work/out && ls -A)"
want=$'A (2).RoredoRuzod\nA (3).RoredoRuzod\nA.RoredoRuzod\nb.RoredoRuzod'
[ "$got" = "$want" ] || { echo "FAIL: saved files:"; echo "$got"; fail=1; }
for pair in "A:261" "A (2):262" "b:263" "A (3):264"; do
  name="${pair%:*}" hz="${pair##*:}"
  grep -aq "\"reffreq\":[[:space:]]*$hz" "work/out/$name.RoredoRuzod" ||
    { echo "FAIL: $name.RoredoRuzod does not hold the scale of $hz Hz"; fail=1; }
done

# SAVE with the fourth scale active: one dialog a press, each file with the
# scale it was asked for, nothing else written.
mkdir save save/out
cp "$here/save_button.drive" save/
if ! "$bin" --editor zirade --state "$here/four.json" --backend sw --drive save/save_button.drive \
    --expect "$here/save_button.transcript" >save_button.out 2>save_button.err; then
  echo "FAIL: save_button.drive:"; cat save_button.err; diff "$here/save_button.transcript" save_button.out | head -20
  fail=1
fi
got="$(cd save/out && ls -A)"
[ "$got" = $'one.x\nthree.x' ] || { echo "FAIL: saved files:"; echo "$got"; fail=1; }
for name in one three; do
  grep -aq "\"name\":[[:space:]]*\"$name\"" "save/out/$name.x" ||
    { echo "FAIL: $name.x does not hold the scale \"$name\""; fail=1; }
done
exit $fail
