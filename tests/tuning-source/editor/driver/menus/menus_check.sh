#!/usr/bin/env bash
# The editor's popup menus through the scripted driver: each case of
# cases.table builds, pops up or right-clicks menus on the full layout and
# compares the transcript with its committed expectation. Fixtures made here:
# a state of 128 scales, and two preset folders (empty "Mappings" and "Macro
# Presets"; maps with a sub-folder and a link back up the tree).
# MENUS_UPDATE=1 rewrites the expectations instead.
set -u
bin="$SORVANE_BINARY_DIR/tools/editor-snapshot/editor_snapshot"
here="$SORVANE_SOURCE_DIR/tests/tuning-source/editor/driver/menus"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
fail=0

cp "$here/../state.json" state.json
cp "$here/single.json" single.json
python3 - <<'PY' >many.json
import json
scales = [{"scaleDef": {"name": "s%d" % i, "octsize": 5 + i % 3}} for i in range(128)]
print(json.dumps({"presets": [{"parameters": {"kScale": 0.0}, "name": "None"}], "scaleList": scales}))
PY
mkdir -p "p1/Mappings" "p1/Macro Presets" "p2/Mappings/Sub/Deeper" "p2/Macro Presets"
touch p2/Mappings/10-tet.kbm p2/Mappings/2-white.kbm p2/Mappings/plain.kbm p2/Mappings/notes.txt \
  p2/Mappings/Sub/inner.kbm p2/Mappings/Sub/Deeper/deep.kbm "p2/Macro Presets/bends.ZarireZuvaru" \
  "p2/Macro Presets/other.kbm"
ln -s .. p2/Mappings/Sub/Loop

while read -r drive state expected; do
  case "$drive" in ''|'#'*) continue ;; esac
  out="${expected%.transcript}.out"
  if [ "${MENUS_UPDATE:-0}" = 1 ]; then
    "$bin" --editor zirade --state "$state.json" --backend sw --drive "$here/$drive" >"$here/$expected" 2>"$out.err" \
      || { echo "FAIL: $drive on $state:"; cat "$out.err"; fail=1; }
    continue
  fi
  if ! timeout 120 "$bin" --editor zirade --state "$state.json" --backend sw --drive "$here/$drive" \
      --expect "$here/$expected" >"$out" 2>"$out.err"; then
    echo "FAIL: $drive on $state:"; cat "$out.err"; diff "$here/$expected" "$out" | cut -c1-300 | head -30; fail=1
  fi
done <"$here/cases.table"

# In a real window under Xvfb: the popups map (a PNG of each, to look at, is
# kept when MENUS_SHOTS names a folder) and Escape reports nothing; a choice
# that rebuilds the page leaves no popup mapped and no pointer grab.
if command -v xvfb-run >/dev/null; then
  for drive in table_window trigger_window graph_type_window; do
    if [ "${MENUS_UPDATE:-0}" = 1 ]; then
      timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$bin" --editor zirade --state state.json \
        --window --drive "$here/$drive.drive" >"$here/$drive.transcript" 2>"$drive.err" || fail=1
      continue
    fi
    if ! timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$bin" --editor zirade --state state.json \
        --window --menu-shot "$drive.png" --drive "$here/$drive.drive" --expect "$here/$drive.transcript" \
        >"$drive.out" 2>"$drive.err"; then
      echo "FAIL: $drive in a window:"; cat "$drive.err"; fail=1
    fi
    [ -s "$drive.png" ] || { echo "FAIL: $drive: no picture of the popup"; fail=1; }
    [ -n "${MENUS_SHOTS:-}" ] && cp "$drive.png" "$MENUS_SHOTS/"
  done
else
  echo "note: no xvfb-run here, the window runs are skipped"
fi
exit $fail
