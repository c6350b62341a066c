#!/usr/bin/env bash
# The tuning source in a headless Ardour session publishes the active scale of
# the Default bank in its product folder; a client in another process reads it
# through the tuning library. The session is saved (its chunk holds every state
# key), the Default bank is swapped, and the reopened session brings the
# saved tuning back, which only the host's state can do.
# With REFERENCE (a script that prints the expected table of a state), the
# client compares with that table instead of the engine's own.
# Arguments: BUNDLE LIBRARY_DIR PROBE FIXTURE [REFERENCE]
set -uo pipefail
bundle=$1 libdir=$2 probe=$3 fixture=$4 reference=${5:-}
tools="${SORVANE_HOST_TOOLS_DIR:?}/ardour"
fail() { echo "FAIL: $*"; [ -n "${work:-}" ] && echo "work folder kept: $work"; exit 1; }
command -v "${TK_ARDOUR_LUA:-ardour7-lua}" >/dev/null 2>&1 || { echo "SKIP: Ardour 7 is not installed"; exit 77; }
work=$(mktemp -d)
export SORVANE_SHM_NAME=/sorvane-ardour-$$ SORVANE_LIBRARY_DIR=$libdir
cleanup() { rm -f "/dev/shm${SORVANE_SHM_NAME}"; }
trap cleanup EXIT

# What the state publishes, computed by the engine alone (its own segment).
expected=$(env -u SORVANE_SHM_NAME "$probe" engine "$fixture" --meta) || fail "probe engine"
if [ -n "$reference" ]; then
  table=$(env -u SORVANE_SHM_NAME python3 "$reference" "$probe" --table "$fixture") || fail "reference table"
  expected="$(grep '^#' <<<"$expected")"$'\n'"$table"
fi
printf '%s\n' "$expected" >"$work/expected.txt"

# The Default bank in the product folder under the session's HOME.
product="$work/home/Documents/QuexSound/Sorvane Zirade"
mkdir -p "$product" && cp "$fixture" "$product/Default"

printf '0 90 3C 64\n0.5s 80 3C 00\n' >"$work/notes.txt"
swap='{"scaleList":[{"scaleDef":{"name":"swapped","octsize":7}}]}'
bash "$tools/session.sh" --work "$work" --bundle "$bundle" --plugin "Sorvane Zirade" --track midi \
  --events "$work/notes.txt" --seconds 15 --capture "$work/capture.txt" --capture-reload "$work/reload-capture.txt" \
  --before-reload bash -c 'printf "%s" "$1" >"$HOME/Documents/QuexSound/Sorvane Zirade/Default"' swap "$swap" \
  >"$work/session.out" 2>"$work/session.err" &
session=$!

python3 - "$libdir/libsorvane.so" "$work/expected.txt" <<'PY' >"$work/client.out" 2>&1
import ctypes, os, sys, time
lib = ctypes.CDLL(sys.argv[1])
for name, res in [("Sorvane_HasMaster", ctypes.c_bool), ("Sorvane_HasIPC", ctypes.c_bool),
                  ("Sorvane_GetScaleName", ctypes.c_char_p), ("Sorvane_GetPeriodRatio", ctypes.c_double),
                  ("Sorvane_GetMapSize", ctypes.c_uint8), ("Sorvane_GetMapStartKey", ctypes.c_uint8),
                  ("Sorvane_GetRefKey", ctypes.c_uint8), ("Sorvane_ShouldFilterNote", ctypes.c_bool),
                  ("Sorvane_GetTuningTable", ctypes.POINTER(ctypes.c_double))]:
    getattr(lib, name).restype = res
lib.Sorvane_ShouldFilterNote.argtypes = [ctypes.c_uint8, ctypes.c_uint8]
meta, table = {}, {}
for line in open(sys.argv[2]):
    if line.startswith("# "):
        k, v = line[2:].rstrip("\n").split("=", 1)
        meta[k] = v
    elif line.strip():
        k, v = line.split()
        table[int(k)] = float(v)
deadline = time.time() + 90 * max(1.0, float(os.environ.get("SORVANE_TIME_SCALE") or 1))
while time.time() < deadline:
    if lib.Sorvane_HasMaster() and (lib.Sorvane_GetScaleName() or b"").decode() == meta["name"]:
        break
    time.sleep(0.2)
else:
    sys.exit("no master published %r within the time" % meta["name"])
time.sleep(1.0)
errors = []
def check(what, got, want):
    if got != want:
        errors.append("%s: %r, expected %r" % (what, got, want))
check("HasIPC", lib.Sorvane_HasIPC(), True)
check("name", lib.Sorvane_GetScaleName().decode(), meta["name"])
check("period", lib.Sorvane_GetPeriodRatio(), float(meta["period"]))
check("mapsize", lib.Sorvane_GetMapSize(), int(meta["mapsize"]))
check("mapstart", lib.Sorvane_GetMapStartKey(), int(meta["mapstart"]))
check("refkey", lib.Sorvane_GetRefKey(), int(meta["refkey"]))
words = [int(w, 16) for w in meta["filter"].split()]
for ch in range(16):
    for key in range(128):
        want = bool(words[4 * ch + key // 32] >> (key % 32) & 1)
        check("filter %d/%d" % (ch, key), lib.Sorvane_ShouldFilterNote(key, ch), want)
def check_table(phase):
    t = lib.Sorvane_GetTuningTable()
    for key in range(128):
        if abs(t[key] - table[key]) > 1e-9 * table[key]:
            errors.append("%s key %d: %.17g, expected %.17g" % (phase, key, t[key], table[key]))
check_table("first run")
# The first process ends (its master deregisters); the reopened one must
# publish the saved scale, not the swapped Default bank.
def wait_for(condition, seconds):
    end = time.time() + seconds * max(1.0, float(os.environ.get("SORVANE_TIME_SCALE") or 1))
    while time.time() < end:
        if condition():
            return True
        time.sleep(0.05)
    return False
if not wait_for(lambda: not lib.Sorvane_HasMaster(), 90):
    errors.append("the first session never ended")
elif not wait_for(lambda: lib.Sorvane_HasMaster() and (lib.Sorvane_GetScaleName() or b"") != b"", 120):
    errors.append("the reopened session published nothing")
else:
    wait_for(lambda: (lib.Sorvane_GetScaleName() or b"").decode() == meta["name"], 5)
    check("reopened name", lib.Sorvane_GetScaleName().decode(), meta["name"])
    check_table("reopened")
print("\n".join(errors) if errors else "client ok")
sys.exit(1 if errors else 0)
PY
client=$?
wait "$session"; rc=$?
cat "$work/client.out"
[ $client = 0 ] || { cat "$work/session.err" | tail -20; fail "client"; }
[ $rc = 0 ] || { tail -20 "$work/session.err"; fail "session exited $rc"; }
grep -q "^PLUGIN name=Sorvane Zirade.*reloaded" "$work/session.out" || fail "plug-in not reloaded"

# The saved chunk: base64 of the host's preset stream, whose component part is
# the state ("ZIP " and zlib) with every key of the tuning source.
python3 - "$(find "$work" -name '*.ardour' | head -1)" "$work/chunk.bin" <<'PY' || fail "no chunk in the session"
import base64, re, struct, sys
text = open(sys.argv[1]).read()
m = re.search(r'type="vst3" unique-id="5653455871767A536F7276616E65205A".*?<chunk>([^<]+)</chunk>', text, re.S)
data = base64.b64decode(m.group(1))
assert data[:4] == b"VST3"
(offset,) = struct.unpack_from("<q", data, 40)
assert data[offset:offset + 4] == b"List"
(count,) = struct.unpack_from("<i", data, offset + 4)
for i in range(count):
    cid, start, size = struct.unpack_from("<4sqq", data, offset + 8 + 20 * i)
    if cid == b"Comp":
        open(sys.argv[2], "wb").write(data[start:start + size])
        break
else:
    sys.exit(1)
PY
head -c 4 "$work/chunk.bin" | grep -q "ZIP " || fail "the chunk is not compressed state"
json=$("$probe" state "$work/chunk.bin") || fail "the chunk does not decode"
for key in scaleList macros activeScaleMidiControl morphScaleMidiControl activeScaleMidi morphScaleMidi \
           activeScaleStepMidi morphScaleStepMidi refScaleIndex versionNumber; do
  grep -q "\"$key\"" <<<"$json" || fail "saved state lacks \"$key\""
done
rm -rf "$work"
echo ok
