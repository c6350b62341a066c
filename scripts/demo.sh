#!/usr/bin/env bash
# Demo: scans the installed bundles with a real VST3 host (Ardour's scanner)
# and prints what it reports.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tools="$here/../shared/tools"
vst3_dir="${SORVANE_VST3_DIR:-$HOME/.vst3}"
bundles=()
for b in "$vst3_dir/Sorvane Zirade.vst3" "$vst3_dir/Sorvane MIDI Client.vst3"; do
  [ -d "$b" ] && bundles+=("$b")
done
if [ ${#bundles[@]} = 0 ]; then
  echo "demo: no Sorvane bundles installed in $vst3_dir"
  exit 1
fi
echo "demo: scanning ${#bundles[@]} bundle(s) in $vst3_dir with Ardour's VST3 scanner"
out=$(bash "$tools/ardour/scan.sh" "${bundles[@]}")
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
