#!/usr/bin/env bash
# Parameters of the tuning source set by a headless Ardour session, seen by a
# client of the tuning library in another process: "Scale" selects the second
# scale of a three-scale Default bank (name published, host time information
# supplied, held notes sound), and "Bypass" publishes the neutral tuning with
# nothing filtered while the synthesizer goes silent.
# Arguments: BUNDLE LIBRARY_DIR FIXTURE
set -uo pipefail
bundle=$1 libdir=$2 fixture=$3
tools="${SORVANE_HOST_TOOLS_DIR:?}/ardour"
fail() { echo "FAIL: $*"; [ -n "${work:-}" ] && echo "work folder kept: $work"; exit 1; }
command -v "${TK_ARDOUR_LUA:-ardour7-lua}" >/dev/null 2>&1 || { echo "SKIP: Ardour 7 is not installed"; exit 77; }
work=$(mktemp -d)
export SORVANE_SHM_NAME=/sorvane-ardour-params-$$ SORVANE_LIBRARY_DIR=$libdir
cleanup() { rm -f "/dev/shm${SORVANE_SHM_NAME}"; }
trap cleanup EXIT

# The Default bank: the fixture's scales and a third one.
product="$work/home/Documents/QuexSound/Sorvane Zirade"
mkdir -p "$product"
python3 - "$fixture" "$product/Default" <<'PY' || fail "bank"
import json, sys
bank = json.load(open(sys.argv[1]))
bank["scaleList"] = bank["scaleList"][:2] + [{"scaleDef": {"name": "third", "octsize": 7}}]
bank.pop("parameters", None)
json.dump(bank, open(sys.argv[2], "w"))
PY
second=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["scaleList"][1]["scaleDef"]["name"])' "$fixture")
# Keys 61 and 64 are mapped in both scales; "Filter Unmapped Notes" (on by
# default) keeps the second scale's unmapped keys (69, 72, ...) silent.
printf '1s 90 3d 64\n1s 90 40 64\n2.5s 80 3d 00\n2.5s 80 40 00\n' >"$work/notes.txt"

# One session; the client polls the library while it runs.
run() {  # MODE SET...
  local mode=$1; shift
  python3 - "$libdir/libsorvane.so" "$mode" "$second" <<'PY' >"$work/client-$mode.out" 2>&1 &
import ctypes, math, os, sys, time
lib = ctypes.CDLL(sys.argv[1])
mode, second = sys.argv[2], sys.argv[3]
class TimeInfo(ctypes.Structure):
    _fields_ = [(n, ctypes.c_double) for n in ("samplePos", "sampleRate", "nanoSeconds", "ppqPos", "tempo",
                "barStartPos", "cycleStartPos", "cycleEndPos")] + \
               [(n, ctypes.c_int32) for n in ("timeSigNumerator", "timeSigDenominator", "smpteOffset",
                "smpteFrameRate", "samplesToNextClock", "flags")]
for name, res in [("Sorvane_HasMaster", ctypes.c_bool), ("Sorvane_GetScaleName", ctypes.c_char_p),
                  ("Sorvane_MasterIsBypassed", ctypes.c_bool), ("Sorvane_ShouldFilterNote", ctypes.c_bool),
                  ("Sorvane_GetTuningTable", ctypes.POINTER(ctypes.c_double)),
                  ("Sorvane_GetTimeInfo", ctypes.POINTER(TimeInfo))]:
    getattr(lib, name).restype = res
lib.Sorvane_ShouldFilterNote.argtypes = [ctypes.c_uint8, ctypes.c_uint8]
lib.Sorvane_GetTimeInfo.argtypes = [ctypes.c_int32]
want = "12-TET" if mode == "bypass" else second
deadline = time.time() + 60 * max(1.0, float(os.environ.get("SORVANE_TIME_SCALE") or 1))
while time.time() < deadline:
    if lib.Sorvane_HasMaster() and (lib.Sorvane_GetScaleName() or b"").decode() == want:
        break
    time.sleep(0.05)
else:
    sys.exit("no master published %r (last %r)" % (want, lib.Sorvane_GetScaleName()))
time.sleep(0.5)
errors = []
if mode == "bypass":
    if not lib.Sorvane_MasterIsBypassed():
        errors.append("not bypassed")
    t = lib.Sorvane_GetTuningTable()
    for k in range(128):
        if t[k] != 440.0 * 2.0 ** ((k - 69) / 12.0):
            errors.append("key %d: %.17g" % (k, t[k]))
    if any(lib.Sorvane_ShouldFilterNote(k, c) for k in range(128) for c in range(16)):
        errors.append("a note is filtered")
else:
    if lib.Sorvane_MasterIsBypassed():
        errors.append("bypassed")
    info = lib.Sorvane_GetTimeInfo(0).contents
    if info.sampleRate != 48000.0 or info.tempo != 120.0:
        errors.append("time info: rate %r tempo %r" % (info.sampleRate, info.tempo))
print("\n".join(errors) if errors else "client ok")
sys.exit(1 if errors else 0)
PY
  local client=$!
  bash "$tools/session.sh" --work "$work/$mode" --bundle "$bundle" --plugin "Sorvane Zirade" --track midi \
    --events "$work/notes.txt" --seconds 3 --device Silence "$@" >"$work/session-$mode.out" 2>"$work/session-$mode.err" \
    || { tail -20 "$work/session-$mode.err"; fail "$mode session"; }
  wait "$client" || { cat "$work/client-$mode.out"; fail "$mode client"; }
}
mkdir -p "$work/scale/home" "$work/bypass/home"
cp -r "$work/home/Documents" "$work/scale/home/" && cp -r "$work/home/Documents" "$work/bypass/home/"

run scale --set "Scale=1"
peak=$(sed -n 's/^PEAK .* ch1=\([-0-9.inf]*\).*/\1/p' "$work/session-scale.out")
python3 -c 'import sys; v=sys.argv[1]; sys.exit(0 if v not in ("-inf","") and float(v) > -30 else 1)' "$peak" \
  || fail "held notes peak at $peak dBFS"
run bypass --set "Bypass=1"
grep -q '^PEAK .*ch0=-inf ch1=-inf' "$work/session-bypass.out" || fail "bypassed synthesizer not silent: $(grep PEAK "$work/session-bypass.out")"
rm -rf "$work"
echo ok
