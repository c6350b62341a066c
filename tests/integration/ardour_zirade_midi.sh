#!/usr/bin/env bash
# Host MIDI into the tuning source in a headless Ardour session: the Default
# bank's macros follow CC 1, the 14-bit pair CC 2/34, pitch bend and a note
# range, and its active scale follows CC 7. A client of the tuning library in
# another process then reads the chosen scale's name and the macro
# reference's table for the values the MIDI laws give; held notes sound; and
# nothing of the host's MIDI leaves the tuning source.
# Arguments: BUNDLE LIBRARY_DIR PROBE REFERENCE
set -uo pipefail
bundle=$1 libdir=$2 probe=$3 reference=$4
tools="${SORVANE_HOST_TOOLS_DIR:?}/ardour"
fail() { echo "FAIL: $*"; [ -n "${work:-}" ] && echo "work folder kept: $work"; exit 1; }
command -v "${TK_ARDOUR_LUA:-ardour7-lua}" >/dev/null 2>&1 || { echo "SKIP: Ardour 7 is not installed"; exit 77; }
work=$(mktemp -d)
export SORVANE_SHM_NAME=/sorvane-ardour-midi-$$ SORVANE_LIBRARY_DIR=$libdir
cleanup() { rm -f "/dev/shm${SORVANE_SHM_NAME}"; }
trap cleanup EXIT

# session.sh gives the session HOME=WORK/home.
product="$work/run/home/Documents/QuexSound/Sorvane Zirade"
mkdir -p "$product"
# The bank, and the state the reference reads: the chosen scale first, with
# the macro values of the events below (controller law, 14-bit law, note/127).
python3 - "$product/Default" "$work/expected.json" <<'PY' || fail "bank"
import json, sys
just = [(16, 15), (9, 8), (6, 5), (5, 4), (4, 3), (45, 32), (3, 2), (8, 5), (5, 3), (9, 5), (15, 8)]
def scale(name, period):
    return {"scaleDef": {"name": name, "octsize": 12, "tonickey": 60, "refkey": 60, "reffreq": 261.6255653005986,
                         "octscale": period, "octscalediv": 1, "steps": [{"num": n, "den": d} for n, d in just]}}
def bend(steps, amount, control, cc=0):
    return {"type": 0, "midiControl": control, "midiCC": cc,
            "stepMods": [{"steps": steps, "amountNum": amount[0], "amountDen": amount[1]}]}
macros = {"macros": [bend([4, 6], (3, 2), 3, 1), bend([11], (2, 1), 4, 2), bend([2], (9, 8), 1),
                     bend([9], (5, 4), 5, (72 << 8) | 60)]}
bank = {"scaleList": [scale("first", 2), scale("chosen", 3)], "macros": macros,
        "activeScaleMidiControl": 3, "activeScaleMidi": 7}
json.dump(bank, open(sys.argv[1], "w"))
law7 = lambda v: v / 128.0 if v <= 64 else 0.5 + (v - 64) * 0.5 / 63.0
law14 = lambda v: v / 16384.0 if v <= 8192 else 0.5 + (v - 8192) * 0.5 / 8191.0
expected = {"scaleList": [scale("chosen", 3)], "macros": macros,
            "parameters": {"kMacro0": law7(100), "kMacro1": law14((80 << 7) | 50),
                           "kMacro2": law14((0x5F << 7) | 0x20), "kMacro3": 66 / 127.0}}
json.dump(expected, open(sys.argv[2], "w"))
PY
env -u SORVANE_SHM_NAME python3 "$reference" "$probe" --table "$work/expected.json" >"$work/table.txt" \
  || fail "reference table"
# Ardour hands controllers over as one value per controller and block: the
# pair's halves go in separate blocks, the MSB right before the LSB.
cat >"$work/events.txt" <<'EV'
0.5s B0 07 01
0.6s B0 01 64
0.7s B0 02 50
0.8s B0 22 32
0.9s E0 20 5F
1s 90 42 64
1s 90 3D 50
2.5s 80 3D 00
2.5s 80 42 00
EV

python3 - "$libdir/libsorvane.so" "$work/table.txt" <<'PY' >"$work/client.out" 2>&1 &
import ctypes, os, sys, time
lib = ctypes.CDLL(sys.argv[1])
lib.Sorvane_HasMaster.restype = ctypes.c_bool
lib.Sorvane_GetScaleName.restype = ctypes.c_char_p
lib.Sorvane_GetTuningTable.restype = ctypes.POINTER(ctypes.c_double)
want = {int(k): float(v) for k, v in (line.split() for line in open(sys.argv[2]) if line.strip())}
def differing():
    t = lib.Sorvane_GetTuningTable()
    return [k for k in range(128) if abs(t[k] - want[k]) > 1e-9 * want[k]]
deadline = time.time() + 60 * max(1.0, float(os.environ.get("SORVANE_TIME_SCALE") or 1))
bad = None
while time.time() < deadline:
    # The note range drives its macro from 1 s on; the table settles then.
    if lib.Sorvane_HasMaster() and (lib.Sorvane_GetScaleName() or b"") == b"chosen":
        bad = differing()
        if not bad:
            break
    time.sleep(0.05)
if bad is None:
    sys.exit("the chosen scale was never published (last %r)" % lib.Sorvane_GetScaleName())
if bad:
    t = lib.Sorvane_GetTuningTable()
    sys.exit("%d keys differ from the reference; key %d: %.17g, expected %.17g" % (len(bad), bad[0], t[bad[0]], want[bad[0]]))
print("client ok")
PY
client=$!
bash "$tools/session.sh" --work "$work/run" --bundle "$bundle" --plugin "Sorvane Zirade" --track midi \
  --events "$work/events.txt" --capture "$work/capture.txt" --seconds 3 --device Silence \
  >"$work/session.out" 2>"$work/session.err" || { tail -20 "$work/session.err"; fail "session"; }
wait "$client" || { cat "$work/client.out"; fail "client"; }
peak=$(sed -n 's/^PEAK .* ch1=\([-0-9.inf]*\).*/\1/p' "$work/session.out")
python3 -c 'import sys; v=sys.argv[1]; sys.exit(0 if v not in ("-inf","") and float(v) > -30 else 1)' "$peak" \
  || fail "held notes peak at $peak dBFS"
[ -f "$work/capture.txt" ] || fail "no capture written"
if grep -v '^\s*#' "$work/capture.txt" | grep -q '[0-9A-Fa-f]'; then
  fail "MIDI left the tuning source: $(head -5 "$work/capture.txt")"
fi
rm -rf "$work"
echo ok
