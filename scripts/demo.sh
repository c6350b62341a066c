#!/usr/bin/env bash
# Demo: scans the installed bundles with a real VST3 host (Ardour's scanner,
# through tests/hosts/ardour/scan.sh) and prints what it reports (each
# bundle's scan is limited to SORVANE_DEMO_TIMEOUT seconds, default 30); then
# Zirade publishes the demo bank's 19-EDO scale in a headless Ardour session,
# the MIDI client retunes a phrase to it in another, and fluidsynth's render
# of the client's output is measured against the published table.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
scan="$here/tests/hosts/ardour/scan.sh"
vst3_dir="${SORVANE_VST3_DIR:-$HOME/.vst3}"
timeout_s="${SORVANE_DEMO_TIMEOUT:-30}"
die() { echo "demo: $*" >&2; exit "${2:-1}"; }

[ -f "$scan" ] || die "missing $scan (incomplete checkout?)"
command -v python3 >/dev/null 2>&1 || die "missing python3 (Debian package python3)"
bundles=()
for b in "$vst3_dir/Sorvane Zirade.vst3" "$vst3_dir/Sorvane MIDI Client.vst3"; do
  [ -d "$b" ] && bundles+=("$b")
done
[ ${#bundles[@]} -gt 0 ] || die "no Sorvane bundles installed in $vst3_dir (run scripts/main.sh)"

echo "demo: scanning ${#bundles[@]} bundle(s) in $vst3_dir with Ardour's VST3 scanner"
rc=0
out=$(bash "$scan" --timeout "$timeout_s" "${bundles[@]}") || rc=$?
case $rc in
  0) ;;
  77) die "Ardour's VST3 scanner is not installed (Debian package ardour; scripts/setup.sh installs it)" 77 ;;
  *) die "the scan failed (exit $rc); the scanner's output is above" "$rc" ;;
esac
echo "$out"
echo
echo "demo: what the host reports"
python3 - "$out" <<'PY'
import re, sys
for m in re.finditer(r'<VST3Info ([^>]*)/>', sys.argv[1]):
    a = dict(re.findall(r'(\w[\w-]*)="([^"]*)"', m.group(1)))
    print(f'  {a.get("name")}: class {a.get("uid")}, vendor {a.get("vendor")}, '
          f'{a.get("category")}, version {a.get("version")} ({a.get("sdk-version")}), '
          f'audio {a.get("n_inputs")} in / {a.get("n_outputs")} out, MIDI {a.get("n_midi_inputs")} in')
PY

# ---- Retuning in a real host ----
# Zirade, in one headless Ardour session, publishes the 19-EDO scale of the
# demo bank (scripts/demo/Default, read as its "Default" bank). The MIDI client,
# in a second session, retunes a short phrase to it (MIDI pitch bend, Poly on
# channels 1-8); fluidsynth renders what the client sends and every note's
# pitch is measured beside the published table.
session="$here/tests/hosts/ardour/session.sh"
measure="$here/tests/hosts/mts/render_and_measure.py"
libdir="${SORVANE_LIBRARY_DIR:-$HOME/.local/lib/Sorvane}"
zirade_bundle="$vst3_dir/Sorvane Zirade.vst3"
client_bundle="$vst3_dir/Sorvane MIDI Client.vst3"
[ -d "$zirade_bundle" ] && [ -d "$client_bundle" ] || die "both bundles are needed in $vst3_dir for the retuning demo"
[ -f "$libdir/libsorvane.so" ] || die "no tuning library in $libdir (run scripts/main.sh)"
command -v fluidsynth >/dev/null 2>&1 || die "missing fluidsynth (Debian package fluidsynth)"
# The system interpreter has numpy (python3-numpy), which the measurement prefers.
py=python3
[ -x /usr/bin/python3 ] && py=/usr/bin/python3

work=$(mktemp -d)
export SORVANE_SHM_NAME="/sorvane-demo-$$" SORVANE_LIBRARY_DIR="$libdir"
zirade_pid=''
finish() {
  [ -n "$zirade_pid" ] && kill -- "-$zirade_pid" 2>/dev/null
  rm -f "/dev/shm$SORVANE_SHM_NAME"
  rm -rf "$work"
}
trap finish EXIT

mkdir -p "$work/zirade/home/Documents/QuexSound/Sorvane Zirade"
cp "$here/scripts/demo/Default" "$work/zirade/home/Documents/QuexSound/Sorvane Zirade/Default"
echo
echo "demo: Sorvane Zirade publishes the demo bank's scale from a headless Ardour session"
setsid bash "$session" --work "$work/zirade" --bundle "$zirade_bundle" --plugin "Sorvane Zirade" --track midi \
  --seconds 60 >"$work/zirade.log" 2>&1 &
zirade_pid=$!

"$py" - "$libdir/libsorvane.so" <<'PY' || die "Zirade published nothing (its log: $work/zirade.log)"
import ctypes, sys, time
lib = ctypes.CDLL(sys.argv[1])
lib.Sorvane_HasMaster.restype = ctypes.c_bool
lib.Sorvane_GetScaleName.restype = ctypes.c_char_p
lib.Sorvane_GetTuningTable.restype = ctypes.POINTER(ctypes.c_double)
end = time.time() + 60
# Zirade publishes 12-TET until its bank has loaded, and again for a moment
# when the host replaces the instance it loaded first; the demo bank's scale
# differs. Wait until one scale other than 12-TET has held for a second.
def snapshot():
    name = lib.Sorvane_GetScaleName() if lib.Sorvane_HasMaster() else None
    t = lib.Sorvane_GetTuningTable()
    return name, tuple(t[k] for k in range(128))
last, since = None, time.time()
while time.time() < end:
    now = snapshot()
    if now != last:
        last, since = now, time.time()
    elif now[0] and now[0] != b"12-TET" and time.time() - since >= 1.0:
        break
    time.sleep(0.1)
if not lib.Sorvane_HasMaster():
    sys.exit(1)
t = lib.Sorvane_GetTuningTable()
print("  scale: %s" % lib.Sorvane_GetScaleName().decode())
print("  published keys: " + ", ".join("%d = %.2f Hz" % (k, t[k]) for k in (57, 60, 61, 62, 63, 64, 79)))
PY

phrase="$work/phrase.txt"
t=24000
for key in 60 62 64 65 67 69 71 72; do
  printf '%d 90 %02X 64\n%d 80 %02X 00\n' "$t" "$key" $((t + 33600)) "$key" >>"$phrase"
  t=$((t + 38400))
done
echo "demo: the MIDI client retunes a phrase (keys 60 62 64 65 67 69 71 72) in a second session"
bash "$session" --work "$work/client" --bundle "$client_bundle" --plugin "Sorvane MIDI Client" --track midi \
  --set "Voice Mode=1" --set "Retune Type=1" --set "Channel Low=0" --set "Channel High=7" \
  --set "Inst Bend Up Range=2" --set "Inst Bend Down Range=2" \
  --events "$phrase" --capture "$work/out.txt" >"$work/client.log" 2>&1 \
  || die "the client's session failed (its log: $work/client.log)"

echo "demo: fluidsynth renders what the client sent; each note's measured pitch beside the table"
# On a loaded machine the client can answer before the phrase's first event:
# what it sent before the start plays at time 0.
awk '$1 ~ /^-/ { $1 = "0" } { print }' "$work/out.txt" >"$work/render.txt"
"$py" "$measure" --events "$work/render.txt" --json >"$work/measured.json" || die "the measurement failed"
"$py" - "$libdir/libsorvane.so" "$work/measured.json" <<'PY'
import ctypes, json, math, sys
lib = ctypes.CDLL(sys.argv[1])
lib.Sorvane_GetTuningTable.restype = ctypes.POINTER(ctypes.c_double)
t = lib.Sorvane_GetTuningTable()
notes = json.load(open(sys.argv[2]))["notes"]
keys = [60, 62, 64, 65, 67, 69, 71, 72]
worst = 0.0
print("  key   table Hz   measured Hz   cents off")
for key, n in zip(keys, notes):
    off = 1200 * math.log2(n["hz"] / t[key])
    worst = max(worst, abs(off))
    print("  %3d  %9.2f  %11.2f  %+9.2f" % (key, t[key], n["hz"], off))
ok = len(notes) == len(keys) and worst <= 2.0
print("demo: %d notes, worst %.2f cents from the published table%s" % (len(notes), worst, "" if ok else " (more than 2)"))
sys.exit(0 if ok else 1)
PY
