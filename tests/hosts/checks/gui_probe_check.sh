#!/usr/bin/env bash
# The probe's editor in the Ardour GUI: a saved session with the probe opens
# its plug-in window under Xvfb with our editor embedded (no generic controls
# accepted), once on the default frame (OpenGL when the server has GLX) and
# once on the software frame; after the first, Ardour quits with the editor
# open and exits cleanly. The editor window has the size of the editor
# that editor_snapshot draws headless, and it drew: on OpenGL it matches that
# drawing but for text edges; on the software frame, after a click on the
# Cutoff field through Ardour's run loop, keys that select its text, type a
# value and enter it, it equals that drawing pixel for pixel outside the field,
# the field changed, and the session Ardour then saves holds the typed value.
# Arguments: WORK_DIR PROBE_BUNDLE EDITOR_SNAPSHOT PNG_COMPARE
set -uo pipefail
tools="${SORVANE_HOST_TOOLS_DIR:?}/ardour"
work=$1 bundle=$2 snapshot_tool=$3 png_compare=$4
plugin="Sorvane Probe"
fail() { echo "FAIL: $*"; exit 1; }
rm -rf -- "$work"
mkdir -p "$work"

# The editor's own size, as our code draws it without a host.
"$snapshot_tool" --editor probe --out "$work/headless.png" >"$work/headless.out" 2>&1 \
  || { rc=$?; cat "$work/headless.out"; fail "editor_snapshot exited $rc"; }
want=$(identify -format '%wx%h' "$work/headless.png") || fail "cannot read headless.png"
[[ $want =~ ^([0-9]+)x([0-9]+)$ ]] || fail "headless.png has no size ($want)"
want_w=${BASH_REMATCH[1]} want_h=${BASH_REMATCH[2]}
echo "headless editor: $want"

bash "$tools/session.sh" --work "$work" --bundle "$bundle" --plugin "$plugin" --seconds 1 >"$work/session.out" \
  || { rc=$?; cat "$work/session.out"; fail "session.sh exited $rc"; }

# frame name, the environment it runs with, then "--" and more gui_screenshot.sh options
check_frame() {
  local frame=$1; shift
  local envs=() out line size esize colours editor
  saved=
  while [[ $# -gt 0 && $1 != -- ]]; do envs+=("$1"); shift; done
  [[ $# -eq 0 ]] || shift
  out=$(env "${envs[@]}" bash "$tools/gui_screenshot.sh" --session "$work/session" --work "$work" \
          --out "$work/window-$frame.png" --editor-out "$work/editor-$frame.png" --timeout 60 --settle 2 "$@") \
    || fail "$frame: gui_screenshot.sh exited $?"
  echo "$frame: $out"
  if [[ " $* " == *" --save "* ]]; then
    saved=$(sed -n 's/^SAVED file=//p' <<<"$out")
    [[ -f $saved ]] || fail "$frame: no saved session (${saved:-no SAVED line})"
  fi
  if [[ " $* " == *" --quit "* ]]; then
    grep -q "^QUIT status=0$" <<<"$out" || fail "$frame: Ardour did not quit cleanly"
  fi
  line=$(grep "^WINDOW id=[0-9]* title=T: $plugin (by [^)]*) \[VST3\] size=[0-9]*x[0-9]* " <<<"$out") \
    || fail "$frame: no WINDOW line for $plugin"
  size=$(sed -n 's/.* size=\([0-9]*x[0-9]*\) .*/\1/p' <<<"$line")
  editor=$(sed -n 's/.* editor=\([^ ]*\) .*/\1/p' <<<"$line")
  esize=$(sed -n 's/.* editor_size=\([^ ]*\) .*/\1/p' <<<"$line")
  colours=$(sed -n 's/.* editor_colours=\([0-9]*\) .*/\1/p' <<<"$line")
  [[ $editor =~ ^0x[0-9a-f]+$ ]] || fail "$frame: no editor window ($editor)"
  [[ $esize == "$want" ]] || fail "$frame: editor_size=$esize, the editor is $want"
  [[ ${colours:-0} -gt 1 ]] || fail "$frame: editor_colours=${colours:-none}: the editor drew nothing"
  if ! [[ $size =~ ^([0-9]+)x([0-9]+)$ ]] || [[ ${BASH_REMATCH[1]} -lt $want_w || ${BASH_REMATCH[2]} -lt $want_h ]]; then
    fail "$frame: the plug-in window ($size) does not hold the editor ($want)"
  fi
  [[ $(identify -format '%wx%h' "$work/editor-$frame.png") == "$want" ]] || fail "$frame: editor-$frame.png is not $want"
  # the frame drawing in its own child window draws with OpenGL
  if grep -A2 "^ *$editor " "$work/window-tree.txt" | grep -q "1 child:"; then
    echo "$frame: the editor draws in a child window (OpenGL)"
  fi
}

# Ardour then quits with the editor open, as a user would, and exits cleanly.
# OpenGL is asked for: without a GPU the default is the software frame.
check_frame default -u SORVANE_SOFTWARE_FRAME SORVANE_OPENGL_FRAME=1 -- --quit
# OpenGL text is rasterised apart from the headless drawing: allow its edges.
"$png_compare" "$work/editor-default.png" "$work/headless.png" --tolerance 2 \
    --max-pixels $((want_w * want_h * 4 / 100)) --diff "$work/diff-default.png" \
  || fail "default: the editor in Ardour is not the probe's editor (diff-default.png)"

# The Cutoff field of tests/probe/resources/ui.xml: 120x20 at (130, 90). A click
# opens it; Ctrl+A, "500" and Return replace its value: only its pixels may
# change, and the saved session holds the new value (it was 1000).
field_w=120 field_h=20 field_x=130 field_y=90
check_frame software SORVANE_SOFTWARE_FRAME=1 -- --click $((field_x + field_w / 2)),$((field_y + field_h / 2)) \
  --key ctrl+a --type 500 --key Return --save
cutoff=$(python3 - "$saved" "$plugin" <<'PY'
import sys
import xml.etree.ElementTree as ET
for proc in ET.parse(sys.argv[1]).getroot().iter("Processor"):
    if proc.get("name") == sys.argv[2]:
        for c in proc.iter("Controllable"):
            if c.get("name") == "Cutoff":
                print(c.get("value"))
PY
)
echo "software: saved Cutoff: ${cutoff:-none}"
python3 -c "import sys; sys.exit(0 if abs(float(sys.argv[1]) - 500) < 0.01 else 1)" "${cutoff:-nan}" \
  || fail "software: the saved session holds Cutoff ${cutoff:-none}, not the typed 500"
changed=$(convert "$work/editor-software.png" "$work/headless.png" -compose difference -composite \
            -threshold 0 -format '%@' info: 2>/dev/null)
echo "software: pixels changed by the click: $changed"
[[ $changed =~ ^([0-9]+)x([0-9]+)\+([0-9]+)\+([0-9]+)$ ]] || fail "software: no change measured ($changed)"
read -r cw ch cx cy <<<"${BASH_REMATCH[*]:1}"
[[ $cw -gt 0 && $ch -gt 0 ]] || fail "software: the click changed nothing: the editor took no input from Ardour"
[[ $cx -ge $field_x && $cy -ge $field_y && $((cx + cw)) -le $((field_x + field_w)) &&
   $((cy + ch)) -le $((field_y + field_h)) ]] \
  || fail "software: pixels outside the Cutoff field differ from the headless drawing ($changed)"
echo "probe editor in Ardour ok"
