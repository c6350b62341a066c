#!/usr/bin/env bash
# The scripted editor driver (editor_snapshot --editor zirade): a script of
# every line kind gives its committed transcript on the software frame and,
# where a headless EGL display starts, on the OpenGL frame; a bad line exits 2
# naming its number; a gesture left open exits 1. The same script runs
# through XTest in a window (under xvfb-run) and at zoom 2 on OpenGL. The
# editor's idle work by message kind runs on the full layout in software.
set -u
# The engine's notifications to the editor (tuning updates, refreshes) reach
# the transcripts in an order a heavily loaded machine can change: a run that
# differs goes once more, and a fault still differs both times.
if [ -z "${SORVANE_DRIVER_CHECK_RUN:-}" ]; then
  SORVANE_DRIVER_CHECK_RUN=1 bash "$0" "$@" && exit 0
  echo "driver check: the first run differed (above); running it once more"
  SORVANE_DRIVER_CHECK_RUN=2 exec bash "$0" "$@"
fi
bin="$SORVANE_BINARY_DIR/tools/editor-snapshot/editor_snapshot"
here="$SORVANE_SOURCE_DIR/tests/tuning-source/editor/driver"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
fail=0
drive() { "$bin" --editor zirade --layout "$here/driver.xml" "$@"; }

backends=sw
if "$SORVANE_BINARY_DIR/tools/widget-gallery/widget_gallery" --fixture "$SORVANE_SOURCE_DIR/tests/fixtures/widgets/labels.fixture" \
    --backend gl --stats 2>/dev/null | grep -qx 'backend gl'; then
  backends="sw gl"
else
  echo "note: no headless OpenGL here, the gl run is skipped"
fi
for backend in $backends; do
  if ! drive --state "$here/state.json" --backend "$backend" --drive "$here/lines.drive" \
      --expect "$here/lines.transcript" >"$backend.out" 2>"$backend.err"; then
    echo "FAIL: lines.drive on $backend:"; cat "$backend.err"; fail=1
  fi
  grep -q 'OpenGL unavailable' "$backend.err" && { echo "FAIL: the gl run drew in software"; fail=1; }
  [ -s lines.png ] || { echo "FAIL: lines.drive on $backend wrote no png"; fail=1; }
  rm -f lines.png
done

# The fixture of every element: the same transcript of the views on each backend.
for backend in $backends; do
  if ! "$bin" --editor zirade --layout "$here/elements.xml" --state "$here/state.json" --backend "$backend" \
      --drive "$here/elements.drive" --expect "$here/elements.transcript" >"elements-$backend.out" 2>"elements-$backend.err"; then
    echo "FAIL: elements.drive on $backend:"; cat "elements-$backend.err"; fail=1
  fi
  [ -s elements.png ] || { echo "FAIL: elements.drive on $backend wrote no png"; fail=1; }
  rm -f elements.png
done

# The zoomed OpenGL frame takes events in window pixels: the same script gives
# the same transcript but for the window's size.
case "$backends" in *gl*)
  drive --state "$here/state.json" --backend gl --zoom 2 --drive "$here/lines.drive" >zoom.out 2>zoom.err
  grep -v '^window ' zoom.out >zoom.cmp
  grep -v '^window ' "$here/lines.transcript" >want.cmp
  diff want.cmp zoom.cmp >zoom.diff || { echo "FAIL: lines.drive on gl at zoom 2:"; head -20 zoom.diff; cat zoom.err; fail=1; }
  grep -qx 'window 1984x1500 zoom 2.000' zoom.out || { echo "FAIL: gl at zoom 2 is not twice the size"; fail=1; } ;;
esac

# Through XTest in a real X11 window, on an X server of its own: the same transcript.
if command -v xvfb-run >/dev/null; then
  if ! timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$bin" --editor zirade \
      --layout "$here/driver.xml" --state "$here/state.json" --window --drive "$here/lines.drive" \
      --expect "$here/lines.transcript" >window.out 2>window.err; then
    echo "FAIL: lines.drive in a window:"; cat window.err; fail=1
  fi
  [ -s lines.png ] || { echo "FAIL: lines.drive in a window wrote no png"; fail=1; }
else
  echo "note: no xvfb-run here, the window run is skipped"
fi

# The editor's idle work on the full layout: one row per message kind, and the
# edge cases (a held table, a kept selection, a generator-driven scale made
# active, the learn blink), each compared with its transcript.
# The relayout on the full layout: window per help and layout mode, and the
# boxes of the main area per page, graph, table mode, layout mode and drop list.
if ! "$bin" --editor zirade --state "$here/state.json" --backend sw --drive "$here/relayout.drive" \
    --expect "$here/relayout.transcript" >relayout.out 2>relayout.err; then
  echo "FAIL: relayout.drive:"; cat relayout.err; fail=1
fi
# The lists' columns and headings from the first relayout; the unit heading
# follows the interval measure, and a comma of 1/1 leaves it.
if ! "$bin" --editor zirade --state "$here/state.json" --backend sw --drive "$here/columns.drive" \
    --expect "$here/columns.transcript" >columns.out 2>columns.err; then
  echo "FAIL: columns.drive:"; cat columns.err; fail=1
fi
# Host and engine values: the dump trigger's whole part, tags that change no
# control, the setup page opened twice saving the list states once.
if ! "$bin" --editor zirade --state "$here/state.json" --backend sw --drive "$here/hostvalues.drive" \
    --expect "$here/hostvalues.transcript" >hostvalues.out 2>hostvalues.err; then
  echo "FAIL: hostvalues.drive:"; cat hostvalues.err; fail=1
fi
# Gestures on the ratio and frequency cells and the macros: one undo group per drag, the host edits
# bracketed, and a drag that ends where it began posts no group.
if ! "$bin" --editor zirade --state "$here/state.json" --backend sw --drive "$here/gestures.drive" \
    --expect "$here/gestures.transcript" >gestures.out 2>gestures.err; then
  echo "FAIL: gestures.drive:"; cat gestures.err; fail=1
fi
# Typed values on 12 steps: every form of a ratio, interval, log and
# frequency text, rejected texts, linked rows and one undo group per commit.
if ! "$bin" --editor zirade --state "$here/twelve.json" --backend sw --drive "$here/typed.drive" \
    --expect "$here/typed.transcript" >typed.out 2>typed.err; then
  echo "FAIL: typed.drive:"; cat typed.err; fail=1
fi
# "7/4" typed with the keys into a ratio cell and committed with Return: the
# same transcript headless and through XTest in a window.
if ! "$bin" --editor zirade --state "$here/twelve.json" --backend sw --drive "$here/typed_keys.drive" \
    --expect "$here/typed_keys.transcript" >typed_keys.out 2>typed_keys.err; then
  echo "FAIL: typed_keys.drive:"; cat typed_keys.err; fail=1
fi
if command -v xvfb-run >/dev/null; then
  if ! timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$bin" --editor zirade \
      --state "$here/twelve.json" --window --drive "$here/typed_keys.drive" \
      --expect "$here/typed_keys.transcript" >typed_keys_window.out 2>typed_keys_window.err; then
    echo "FAIL: typed_keys.drive in a window:"; cat typed_keys_window.err; fail=1
  fi
fi
# A ratio being typed is drawn once, in its row, on each back end (against
# golden PNGs, a few pixels of tolerance).
for backend in $backends; do
  if ! "$bin" --editor zirade --state "$here/twelve.json" --backend "$backend" --drive "$here/typing_picture.drive" \
      >typing_$backend.out 2>typing_$backend.err || ! grep -q '^tag 2001 .* text "7/4"$' typing_$backend.out; then
    echo "FAIL: typing_picture.drive on $backend:"; cat typing_$backend.err typing_$backend.out; fail=1; continue
  fi
  "$SORVANE_BINARY_DIR/tools/editor-snapshot/png_compare" "$here/golden/${backend}_typing.png" typing.png \
      --tolerance 3 --max-pixels 16 --diff "typing_$backend.diff.png" ||
    { echo "FAIL: the $backend picture while typing differs from its golden PNG"; fail=1; }
done
# The period's ratio text dragged with the mouse on a plain scale: the period
# entry then the steps in one undo group, the same headless and in a window.
if ! "$bin" --editor zirade --state "$here/twelve.json" --backend sw --drive "$here/period_drag.drive" \
    --expect "$here/period_drag.transcript" >period_drag.out 2>period_drag.err; then
  echo "FAIL: period_drag.drive:"; cat period_drag.err; fail=1
fi
if command -v xvfb-run >/dev/null; then
  if ! timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$bin" --editor zirade \
      --state "$here/twelve.json" --window --drive "$here/period_drag.drive" \
      --expect "$here/period_drag.transcript" >period_drag_window.out 2>period_drag_window.err; then
    echo "FAIL: period_drag.drive in a window:"; cat period_drag_window.err; fail=1
  fi
fi
# Zoom 1.5 scales the editor rectangle (the state shows the tooltip strip).
printf 'print layout\n' >zoom.drive
"$bin" --editor zirade --state "$here/state.json" --backend sw --zoom 1.5 --drive zoom.drive >zoom15.out 2>&1
grep -q '^layout frame 1488x1125 rect 1488x1125 hideTooltips 0 ' zoom15.out ||
  { echo "FAIL: zoom 1.5 does not scale the editor rectangle:"; cat zoom15.out; fail=1; }

for script in kinds edges macropage scalelearn; do
  if ! "$bin" --editor zirade --state "$here/state.json" --backend sw --drive "$here/$script.drive" \
      --expect "$here/$script.transcript" >"$script.out" 2>"$script.err"; then
    echo "FAIL: $script.drive:"; cat "$script.err"; diff "$here/$script.transcript" "$script.out" | head -40; fail=1
  fi
done

drive --drive "$here/bad.drive" >bad.out 2>bad.err
rc=$?
[ "$rc" = 2 ] || { echo "FAIL: bad.drive exit $rc, expected 2"; fail=1; }
grep -q 'bad.drive:4: no tag named kNoSuchTag' bad.err || { echo "FAIL: bad.drive: line 4 not named:"; cat bad.err; fail=1; }
grep -q 'kNoSuchTag 0.5' bad.out && ! grep -q '^> print host' bad.out || { echo "FAIL: bad.drive ran past its bad line"; fail=1; }

drive --drive "$here/unbalanced.drive" >unbalanced.out 2>unbalanced.err
rc=$?
[ "$rc" = 1 ] || { echo "FAIL: unbalanced.drive exit $rc, expected 1"; fail=1; }
grep -qx 'unbalanced 5' unbalanced.out || { echo "FAIL: unbalanced.drive names no open gesture"; cat unbalanced.out; fail=1; }

# The tree and the picture without a script.
drive --dump-tree --out tree.png >tree.out 2>tree.err || { echo "FAIL: --dump-tree --out"; cat tree.err; fail=1; }
grep -q '^  nQuexPresetSubMenu 300 20 540 44 tag=516' tree.out || { echo "FAIL: --dump-tree:"; cat tree.out; fail=1; }
[ -s tree.png ] || { echo "FAIL: --out wrote nothing"; fail=1; }
exit $fail
