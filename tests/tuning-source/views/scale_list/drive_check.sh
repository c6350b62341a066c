#!/usr/bin/env bash
# The scale list through the editor driver in a private HOME: the script's
# transcript on the software frame, the files its exports write (inside the
# chosen folder only), and the same edits replayed by the probe, each undone
# and redone back to the same state.
set -u
bin="$SORVANE_BINARY_DIR/tools/editor-snapshot/editor_snapshot"
probe="$SORVANE_BINARY_DIR/tools/sorvane-probe/sorvane-probe"
here="$SORVANE_SOURCE_DIR/tests/tuning-source/views/scale_list"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
fail=0
# Relative paths of the script (dialog answers, dropped files) are inside $tmp.
mkdir work
cp "$here/scale_list.drive" "$here/scale_list.jsonl" "$here/one.json" work/
cp "$SORVANE_SOURCE_DIR/tests/tuning-source/editor/driver/five.scl" work/
mkdir work/out
if ! "$bin" --editor zirade --backend sw --drive work/scale_list.drive >list.out 2>list.err; then
  echo "FAIL: scale_list.drive:"; cat list.err; fail=1
elif ! diff "$here/scale_list.transcript" list.out >list.diff; then
  echo "FAIL: scale_list.drive: transcript differs:"; head -40 list.diff; fail=1
fi
# Five scales exported as .tun (two of one name), one as .scl with its map.
want=$'New scale (2).tun\nNew scale (3).tun\nNew scale.tun\na_.._b.tun\nfive.scl.tun\nx.kbm\nx.scala'
got="$(cd work/out && ls -A)"
[ "$got" = "$want" ] || { echo "FAIL: exported files:"; echo "$got"; fail=1; }
# Nothing written beside the folder.
extra="$(cd work && ls -A | grep -vxE 'scale_list.drive|scale_list.jsonl|one.json|five.scl|out')"
[ -z "$extra" ] || { echo "FAIL: files outside the export folder: $extra"; fail=1; }
# The list's entries as the probe replays them: the same actions in the same
# order (a move, which needs a drag, only here), undone and redone whole.
driven="$(grep -o 'ScaleListEDLEntry: action=[a-zA-Z]*' list.out | sed 's/.*=//' | tr '\n' ' ')"
replayed="$(grep -o '"action":"[a-zA-Z]*"' work/scale_list.jsonl | sed 's/.*:"//; s/"$//' | grep -vx move | tr '\n' ' ')"
[ "$driven" = "$replayed" ] || { echo "FAIL: driven entries '$driven', replayed '$replayed'"; fail=1; }
if ! (cd work && "$probe" edl-replay one.json scale_list.jsonl --print stacks --check-undo-roundtrip) \
    >replay.out 2>replay.err; then
  echo "FAIL: edl-replay of scale_list.jsonl:"; cat replay.err; fail=1
elif ! grep -qx 'undo: 8 8 8 8 10 8 8 8' replay.out; then
  echo "FAIL: edl-replay stacks:"; cat replay.out; fail=1
fi
exit $fail
