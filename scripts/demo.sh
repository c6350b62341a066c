#!/usr/bin/env bash
# Demo: scans the installed bundles with a real VST3 host (Ardour's scanner,
# through tests/hosts/ardour/scan.sh) and prints what it reports. Each bundle's
# scan is limited to SORVANE_DEMO_TIMEOUT seconds (default 30).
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
