#!/usr/bin/env bash
# Both plug-ins in one Ardour project, the MIDI client's editor open under
# Xvfb: with Zirade publishing 19-EDO (its default state) the client's
# status band is drawn in the CONNECTED colour 0x28684B; with Zirade's
# "Bypass" set to 1 in the project it reads CONNECTED (MASTER BYPASSED) in
# 0x8B3A0F.
# Arguments: WORK_DIR CLIENT_BUNDLE ZIRADE_BUNDLE LIBRARY_DIR
set -uo pipefail
tools="${SORVANE_HOST_TOOLS_DIR:?}/ardour"
here=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
work=$1 client=$2 zirade=$3 libdir=$4
fail() { echo "FAIL: $*"; exit 1; }
trap 'rm -f "/dev/shm/sorvane-ardour-two-$$"' EXIT
rm -rf -- "$work"
mkdir -p "$work/home/Documents/QuexSound/Sorvane Zirade"
# Zirade's default state holds the demo bank, whose scale is 19-EDO.
cp "$here/../../../scripts/demo/Default" "$work/home/Documents/QuexSound/Sorvane Zirade/Default"
export SORVANE_LIBRARY_DIR=$libdir
export SORVANE_SHM_NAME=/sorvane-ardour-two-$$

band() { python3 "$here/png_colour_count.py" "$1" "$2" 42 64; }

# Arguments: CASE [more session.sh options]
project() {
  local name=$1
  shift
  bash "$tools/session.sh" --work "$work" --name "$name" --bundle "$zirade" --bundle "$client" \
    --plugin "Sorvane Zirade" --track midi --second-plugin "Sorvane MIDI Client" --seconds 1 "$@" \
    >"$work/$name.out" 2>&1 || { rc=$?; cat "$work/$name.out"; fail "$name: session.sh exited $rc"; }
  bash "$tools/gui_screenshot.sh" --session "$work/$name" --work "$work" --plugin "Sorvane MIDI Client" \
    --out "$work/window-$name.png" --editor-out "$work/editor-$name.png" --timeout 240 --settle 3 \
    >"$work/$name-gui.out" || fail "$name: gui_screenshot.sh exited $?"
}

project live
[[ $(band "$work/editor-live.png" 28684B) -gt 20 ]] || fail "live: no 0x28684B status text"
[[ $(band "$work/editor-live.png" 8B3A0F) -eq 0 ]] || fail "live: the status shows no live master"
project bypassed --set Bypass=1
[[ $(band "$work/editor-bypassed.png" 8B3A0F) -gt 20 ]] || fail "bypassed: no 0x8B3A0F status text"
# "CONNECTED (MASTER BYPASSED)" is about 220 pixels wide, "DISCONNECTED" about 100.
width=$(python3 "$here/png_colour_count.py" "$work/editor-bypassed.png" 8B3A0F 42 64 width)
[[ $width -gt 180 ]] || fail "bypassed: the 0x8B3A0F text is $width pixels wide, not CONNECTED (MASTER BYPASSED)"
[[ $(band "$work/editor-bypassed.png" 28684B) -eq 0 ]] || fail "bypassed: the status shows a live master"
echo "client and Zirade in one Ardour project ok"
