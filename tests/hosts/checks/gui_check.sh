#!/usr/bin/env bash
# gui_screenshot.sh end to end: a saved session with our bundle opens in the
# Ardour GUI under its own Xvfb, the plug-in window is found and saved as a
# PNG, and the Xvfb is gone afterwards. Generic controls are accepted: the
# check is of the tool, not of the editor.
# Arguments: WORK_DIR BUNDLE PLUGIN_NAME
set -uo pipefail
tools="${SORVANE_HOST_TOOLS_DIR:?}/ardour"
work=$1 bundle=$2 plugin=$3
fail() { echo "FAIL: $*"; exit 1; }
rm -rf -- "$work"
mkdir -p "$work"

bash "$tools/session.sh" --work "$work" --bundle "$bundle" --plugin "$plugin" --seconds 1 >"$work/session.out" \
  || fail "session.sh exited $?"
out=$(bash "$tools/gui_screenshot.sh" --session "$work/session" --work "$work" --out "$work/window.png" \
        --allow-generic --timeout 60 --settle 0.5) || fail "gui_screenshot.sh exited $?"
echo "$out"
grep -q "^WINDOW id=[0-9]* title=T: $plugin (by [^)]*) \[VST3\] size=[0-9]*x[0-9]* " <<<"$out" \
  || fail "no WINDOW line for $plugin"
[ "$(head -c 8 "$work/window.png" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || fail "window.png is not a PNG"
# Its own server must be gone; the display number itself may already serve
# another test's Xvfb.
display=$(tr -d '[:space:]' <"$work/xvfb.display")
pid=$(tr -d '[:space:]' <"$work/xvfb.pid")
if [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -q "^Xvfb :$display "; then
  fail "the Xvfb of display :$display is still there"
fi
echo "gui_screenshot.sh ok"
