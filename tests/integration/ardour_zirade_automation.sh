#!/usr/bin/env bash
# Host automation of the tuning source in a headless Ardour session, seen by a
# client of the tuning library in another process. One check per MODE:
#   macro   "Global Macro 1" set by the host publishes the table the macro
#           reference computes for that value; the session is saved, the
#           Default bank swapped, and the reopened session publishes the same
#           table again (only the saved state can bring it back).
#   dump    "Update MIDI Clients" at 1 moves the dump key exactly once more
#           than a session that leaves it alone (whose held notes sound).
#   synth   "Synth Mode" off keeps held notes silent.
# Arguments: MODE BUNDLE LIBRARY_DIR PROBE FIXTURE REFERENCE
set -uo pipefail
mode=$1 bundle=$2 libdir=$3 probe=$4 fixture=$5 reference=$6
tools="${SORVANE_HOST_TOOLS_DIR:?}/ardour"
fail() { echo "FAIL: $*"; [ -n "${work:-}" ] && echo "work folder kept: $work"; exit 1; }
command -v "${TK_ARDOUR_LUA:-ardour7-lua}" >/dev/null 2>&1 || { echo "SKIP: Ardour 7 is not installed"; exit 77; }
work=$(mktemp -d)
export SORVANE_LIBRARY_DIR=$libdir
shm_names=()
cleanup() { for n in "${shm_names[@]}"; do rm -f "/dev/shm$n"; done; }
trap cleanup EXIT

# The client: polls the library of its own segment while one session runs.
# WHAT: "table FILE" (the published table equals FILE's, and again after the
# reopened session), "dumps" (prints how often the dump key moved).
client() {  # WHAT [FILE]
  python3 - "$libdir/libsorvane.so" "$@" <<'PY'
import ctypes, os, sys, time
lib = ctypes.CDLL(sys.argv[1])
what = sys.argv[2]
for name, res in [("Sorvane_HasMaster", ctypes.c_bool), ("Sorvane_GetScaleName", ctypes.c_char_p),
                  ("Sorvane_GetNotifyKeyForDump", ctypes.c_int32),
                  ("Sorvane_GetTuningTable", ctypes.POINTER(ctypes.c_double))]:
    getattr(lib, name).restype = res

def wait_for(condition, seconds):
    end = time.time() + seconds * max(1.0, float(os.environ.get("SORVANE_TIME_SCALE") or 1))
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.02)
    return False

if not wait_for(lambda: lib.Sorvane_HasMaster() and lib.Sorvane_GetScaleName(), 60):
    sys.exit("no master published")
if what == "dumps":
    first = lib.Sorvane_GetNotifyKeyForDump()
    last = first
    while lib.Sorvane_HasMaster():
        last = lib.Sorvane_GetNotifyKeyForDump()
        time.sleep(0.01)
    last = lib.Sorvane_GetNotifyKeyForDump()
    print("dumps %d" % (last - first))
    sys.exit(0)

want = {}
for line in open(sys.argv[3]):
    if line.strip() and not line.startswith("#"):
        k, v = line.split()
        want[int(k)] = float(v)
def differences():
    t = lib.Sorvane_GetTuningTable()
    return ["key %d: %.17g, expected %.17g" % (k, t[k], want[k])
            for k in range(128) if abs(t[k] - want[k]) > 1e-9 * want[k]]
errors = []
# The host's value reaches the engine with the first blocks.
if not wait_for(lambda: not differences(), 20):
    errors += ["first run " + d for d in differences()[:5]]
elif not wait_for(lambda: not lib.Sorvane_HasMaster(), 60):
    errors.append("the first session never ended")
elif not wait_for(lambda: lib.Sorvane_HasMaster() and lib.Sorvane_GetScaleName(), 60):
    errors.append("the reopened session published nothing")
elif not wait_for(lambda: not differences(), 10):
    errors += ["reopened " + d for d in differences()[:5]]
print("\n".join(errors) if errors else "client ok")
sys.exit(1 if errors else 0)
PY
}

# One session with a client on a segment of its own; the client's output goes
# to $work/NAME.client, the session's to $work/NAME.out.
session() {  # NAME CLIENT-ARGS... -- SESSION-ARGS...
  local name=$1; shift
  local args=()
  while [ "$1" != "--" ]; do args+=("$1"); shift; done
  shift
  export SORVANE_SHM_NAME=/sorvane-ardour-auto-$$-$name
  shm_names+=("$SORVANE_SHM_NAME")
  mkdir -p "$work/$name/home" && cp -r "$work/home/Documents" "$work/$name/home/"
  client "${args[@]}" >"$work/$name.client" 2>&1 &
  local pid=$!
  bash "$tools/session.sh" --work "$work/$name" --bundle "$bundle" --plugin "Sorvane Zirade" --track midi \
    --events "$work/notes.txt" --seconds 2.5 --device Silence "$@" >"$work/$name.out" 2>"$work/$name.err" \
    || { kill "$pid" 2>/dev/null; tail -20 "$work/$name.err"; fail "$name session"; }
  wait "$pid" || { cat "$work/$name.client"; fail "$name client"; }
}

peak_ch1() { sed -n 's/^PEAK .* ch1=\([-0-9.inf]*\).*/\1/p' "$work/$1.out" | tail -1; }

# The Default bank in the product folder under each session's HOME.
product="$work/home/Documents/QuexSound/Sorvane Zirade"
mkdir -p "$product" && cp "$fixture" "$product/Default"
# Notes held from 1 s, once the host's values are in place.
printf '1s 90 45 64\n1s 90 48 64\n2s 80 45 00\n2s 80 48 00\n' >"$work/notes.txt"

case $mode in
macro)
  value=20
  python3 - "$fixture" "$work/state.json" "$value" <<'PY' || fail "state"
import json, sys
d = json.load(open(sys.argv[1]))
d["parameters"]["kMacro0"] = int(sys.argv[3]) / 127.0
json.dump(d, open(sys.argv[2], "w"))
PY
  env -u SORVANE_SHM_NAME python3 "$reference" "$probe" --table "$work/state.json" >"$work/expected.txt" || fail "reference"
  env -u SORVANE_SHM_NAME "$probe" engine "$fixture" | grep -v '^#' >"$work/unmoved.txt" || fail "probe engine"
  cmp -s <(awk '{ printf "%s %.9g\n", $1, $2 }' "$work/expected.txt") <(awk '{ printf "%s %.9g\n", $1, $2 }' "$work/unmoved.txt") \
    && fail "Global Macro 1=$value leaves the fixture's table as it is: no check"
  swap='{"scaleList":[{"scaleDef":{"name":"swapped","octsize":7}}]}'
  session macro table "$work/expected.txt" -- --set "Global Macro 1=$value" \
    --capture "$work/capture.txt" --capture-reload "$work/reload-capture.txt" \
    --before-reload bash -c 'printf "%s" "$1" >"$HOME/Documents/QuexSound/Sorvane Zirade/Default"' swap "$swap"
  grep "^RELOADED" "$work/macro.out"
  grep -q "^RELOADED label=Global Macro 1 .* ok" "$work/macro.out" || fail "Global Macro 1 not restored: $(grep RELOADED "$work/macro.out")"
  ;;
dump)
  session alone dumps --
  session update dumps -- --set "Update MIDI Clients=1"
  alone=$(sed -n 's/^dumps //p' "$work/alone.client") updated=$(sed -n 's/^dumps //p' "$work/update.client")
  [ -n "$alone" ] && [ -n "$updated" ] || fail "no dump counts: $(cat "$work/alone.client" "$work/update.client")"
  echo "dump key moves: $alone alone, $updated with Update MIDI Clients"
  [ "$updated" -eq $((alone + 1)) ] || fail "Update MIDI Clients moved the dump key $updated times, a session without it $alone"
  peak=$(peak_ch1 alone)
  python3 -c 'import sys; v=sys.argv[1]; sys.exit(0 if v not in ("-inf","") and float(v) > -30 else 1)' "$peak" \
    || fail "held notes peak at $peak dBFS with the synthesizer on"
  ;;
synth)
  session synth dumps -- --set "Synth Mode=0"
  grep '^PEAK' "$work/synth.out"
  grep -q '^PEAK .*ch0=-inf ch1=-inf' "$work/synth.out" || fail "synthesizer off not silent: $(grep PEAK "$work/synth.out")"
  ;;
*) fail "unknown mode $mode" ;;
esac
rm -rf "$work"
echo ok
