#!/usr/bin/env bash
# The probe's editor in the Ardour GUI: a saved session with the probe opens
# its plug-in window under Xvfb with our editor embedded (no generic controls
# accepted), once on the default frame (OpenGL when the server has GLX) and
# once on the software frame. The editor window has the size of the editor
# that editor_snapshot draws headless, and it drew: on the software frame it
# equals that drawing pixel for pixel; on OpenGL only text edges may differ.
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
  || { cat "$work/headless.out"; fail "editor_snapshot exited $?"; }
want=$(identify -format '%wx%h' "$work/headless.png") || fail "cannot read headless.png"
[[ $want =~ ^([0-9]+)x([0-9]+)$ ]] || fail "headless.png has no size ($want)"
want_w=${BASH_REMATCH[1]} want_h=${BASH_REMATCH[2]}
echo "headless editor: $want"

bash "$tools/session.sh" --work "$work" --bundle "$bundle" --plugin "$plugin" --seconds 1 >"$work/session.out" \
  || { cat "$work/session.out"; fail "session.sh exited $?"; }

# frame name, then the environment it runs with
check_frame() {
  local frame=$1; shift
  local out line size esize colours editor
  out=$(env "$@" bash "$tools/gui_screenshot.sh" --session "$work/session" --work "$work" \
          --out "$work/window-$frame.png" --editor-out "$work/editor-$frame.png" --timeout 60 --settle 1) \
    || fail "$frame: gui_screenshot.sh exited $?"
  echo "$frame: $out"
  line=$(grep "^WINDOW id=[0-9]* title=T: $plugin (by [^)]*) \[VST3\] size=[0-9]*x[0-9]* " <<<"$out") \
    || fail "$frame: no WINDOW line for $plugin"
  size=$(sed -n 's/.* size=\([0-9]*x[0-9]*\) .*/\1/p' <<<"$line")
  editor=$(sed -n 's/.* editor=\([^ ]*\) .*/\1/p' <<<"$line")
  esize=$(sed -n 's/.* editor_size=\([^ ]*\) .*/\1/p' <<<"$line")
  colours=$(sed -n 's/.* editor_colours=\([0-9]*\) .*/\1/p' <<<"$line")
  [[ $editor =~ ^0x[0-9a-f]+$ ]] || fail "$frame: no editor window ($editor)"
  [[ $esize == "$want" ]] || fail "$frame: editor_size=$esize, the editor is $want"
  [[ ${colours:-0} -gt 1 ]] || fail "$frame: editor_colours=${colours:-none}: the editor drew nothing"
  [[ $size =~ ^([0-9]+)x([0-9]+)$ ]] && [[ ${BASH_REMATCH[1]} -ge $want_w && ${BASH_REMATCH[2]} -ge $want_h ]] \
    || fail "$frame: the plug-in window ($size) does not hold the editor ($want)"
  [[ $(identify -format '%wx%h' "$work/editor-$frame.png") == "$want" ]] || fail "$frame: editor-$frame.png is not $want"
  # the frame drawing in its own child window draws with OpenGL
  if grep -A2 "^ *$editor " "$work/window-tree.txt" | grep -q "1 child:"; then
    echo "$frame: the editor draws in a child window (OpenGL)"
  fi
}

check_frame default -u SORVANE_SOFTWARE_FRAME
# OpenGL text is rasterised apart from the headless drawing: allow its edges.
"$png_compare" "$work/editor-default.png" "$work/headless.png" --tolerance 2 \
    --max-pixels $((want_w * want_h * 4 / 100)) --diff "$work/diff-default.png" \
  || fail "default: the editor in Ardour is not the probe's editor (diff-default.png)"

check_frame software SORVANE_SOFTWARE_FRAME=1
"$png_compare" "$work/editor-software.png" "$work/headless.png" --tolerance 0 --diff "$work/diff-software.png" \
  || fail "software: the editor in Ardour differs from the headless drawing (diff-software.png)"
echo "probe editor in Ardour ok"
