#!/usr/bin/env bash
# The MIDI client's editor in the Ardour GUI, on a MIDI track:
# - without a master its 682 x 365 editor shows the status band in 0x8B3A0F;
# - while a python ctypes master of the library publishes 19-EDO on the same
#   segment, the band is drawn in 0x28684B;
# - choosing "MTS SYSEX" in the method menu by two clicks (the menu, then its
#   second entry below it) and saving as a user does stores method 1;
# - the first start copied the factory presets: choosing "Waldorf" in the
#   PRESET menu and saving stores method 4;
# - "Read manual..." in the PRESET menu runs a stand-in xdg-open with the
#   bundle's manual as its one argument.
# Arguments: WORK_DIR BUNDLE LIBRARY_DIR
set -uo pipefail
tools="${SORVANE_HOST_TOOLS_DIR:?}/ardour"
here=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
work=$1 bundle=$2 libdir=$3
plugin="Sorvane MIDI Client"
want=682x365
master_pid=
fail() { echo "FAIL: $*"; exit 1; }
cleanup() {
  [[ -n $master_pid ]] && kill "$master_pid" 2>/dev/null && wait "$master_pid" 2>/dev/null
  rm -f "/dev/shm/sorvane-ardour-client-$$"
}
trap cleanup EXIT
rm -rf -- "$work"
mkdir -p "$work"
export SORVANE_LIBRARY_DIR=$libdir
export SORVANE_SHM_NAME=/sorvane-ardour-client-$$

# The status band's pixels of a colour in the editor's own picture.
band() { python3 "$here/png_colour_count.py" "$1" "$2" 42 64; }

# Arguments: CASE [more gui_screenshot.sh options]
screenshot() {
  local name=$1 out line esize
  shift
  out=$(bash "$tools/gui_screenshot.sh" --session "$work/session" --work "$work" --out "$work/window-$name.png" \
          --editor-out "$work/editor-$name.png" --timeout 240 --settle 3 "$@") || fail "$name: gui_screenshot.sh exited $?"
  echo "$name: $out" >&2
  line=$(grep "^WINDOW id=[0-9]* title=T: $plugin (by [^)]*) \[VST3\] " <<<"$out") || fail "$name: no WINDOW line"
  esize=$(sed -n 's/.* editor_size=\([^ ]*\) .*/\1/p' <<<"$line")
  [[ $esize == "$want" ]] || fail "$name: editor_size=$esize, want $want"
}

# The retuning method stored in a saved session's client state.
saved_method() {
  python3 - "$1" <<'PY'
import base64, json, re, sys, zlib
text = open(sys.argv[1]).read()
at = text.find('name="Sorvane MIDI Client"')
block = text[at:text.find('</Processor>', at)]
for m in re.finditer(r'>([A-Za-z0-9+/=\s]{200,})<', block):
    data = base64.b64decode(''.join(m.group(1).split()))
    zipped = data.find(b'ZIP ')
    if zipped < 0:
        continue
    state = json.loads(zlib.decompress(data[zipped + 4:]).rstrip(b'\0'))
    value = state['presets'][0]['parameters']
    value = value.get('kRetuningMethod', 0.0) if isinstance(value, dict) else 0.0
    print(int(value * 5 + 0.00001))  # five whole steps
    break
PY
}

bash "$tools/session.sh" --work "$work" --bundle "$bundle" --plugin "$plugin" --track midi --seconds 1 \
  >"$work/session.out" 2>&1 || { rc=$?; cat "$work/session.out"; fail "session.sh exited $rc"; }

screenshot alone
[[ $(band "$work/editor-alone.png" 8B3A0F) -gt 20 ]] || fail "alone: no 0x8B3A0F status text"
[[ $(band "$work/editor-alone.png" 28684B) -eq 0 ]] || fail "alone: the status shows a live master"

python3 "$here/client_master.py" "$libdir/libsorvane.so" 19 >"$work/master.out" 2>&1 &
master_pid=$!
for _ in $(seq 100); do grep -q publishing "$work/master.out" 2>/dev/null && break; sleep 0.1; done
grep -q publishing "$work/master.out" || fail "the master did not publish: $(cat "$work/master.out")"
screenshot master
[[ $(band "$work/editor-master.png" 28684B) -gt 20 ]] || fail "master: no 0x28684B status text"

# The method menu's value area, then its popup's second entry (18 pixels a row
# from the menu's bottom edge at y 86).
out=$(bash "$tools/gui_screenshot.sh" --session "$work/session" --work "$work" --out "$work/window-method.png" \
        --timeout 240 --settle 2 --click 380,77 --click 370,115 --save) || fail "method: gui_screenshot.sh exited $?"
saved=$(sed -n 's/^SAVED file=//p' <<<"$out")
[[ -f $saved ]] || fail "method: no saved session"
method=$(saved_method "$saved")
[[ $method == 1 ]] || fail "method: the saved session holds method '${method}', want 1"

# The first start copied the bundle's factory presets into the preset folder;
# the PRESET menu lists them (sorted: MIDI PB (General MIDI), MTS Sysex, VST Detune,
# Waldorf, Yamaha FB-01) below its bottom edge at y 32, 18 pixels a row.
out=$(bash "$tools/gui_screenshot.sh" --session "$work/session" --work "$work" --out "$work/window-preset.png" \
        --timeout 240 --settle 2 --click 574,16 --click 574,95 --save) || fail "preset: gui_screenshot.sh exited $?"
saved=$(sed -n 's/^SAVED file=//p' <<<"$out")
[[ -f $saved ]] || fail "preset: no saved session"
method=$(saved_method "$saved")
[[ $method == 4 ]] || fail "preset: the saved session holds method '${method}' after the Waldorf preset, want 4"
# "Read manual..." in the PRESET menu (the twelfth row: five presets, a
# separator, the four preset commands, a separator) runs the xdg-open found
# first on PATH with one argument, the bundle's manual.
mkdir -p "$work/bin"
cat >"$work/bin/xdg-open" <<SH
#!/bin/sh
printf '%s\n' "\$#" "\$@" > "$work/open.log.tmp" && mv "$work/open.log.tmp" "$work/open.log"
SH
chmod +x "$work/bin/xdg-open"
rm -f "$work/open.log"
PATH="$work/bin:$PATH" bash "$tools/gui_screenshot.sh" --session "$work/session" --work "$work" \
  --out "$work/window-manual.png" --timeout 240 --settle 2 --click 574,16 --click 574,239 >/dev/null ||
  fail "manual: gui_screenshot.sh exited $?"
for _ in $(seq 50); do [[ -f $work/open.log ]] && break; sleep 0.1; done
[[ -f $work/open.log ]] || fail "manual: xdg-open was not run"
mapfile -t opened <"$work/open.log"
[[ ${opened[0]} == 1 && ${opened[1]} == */Contents/Resources/QuexSound_Sorvane_MIDI_Client_Manual.html && -s ${opened[1]} ]] ||
  fail "manual: xdg-open was given: ${opened[*]}"
echo "client editor in Ardour ok"
