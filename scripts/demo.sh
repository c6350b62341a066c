#!/usr/bin/env bash
# Demo: scans the installed bundles with a real VST3 host and prints what it reports.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
tools="$here/../shared/tools"
bundles=()
for b in "$HOME/.vst3/Sorvane Zirade.vst3" "$HOME/.vst3/Sorvane MIDI Client.vst3"; do
  [ -d "$b" ] && bundles+=("$b")
done
if [ ${#bundles[@]} = 0 ]; then
  echo "demo: no Sorvane bundles installed in $HOME/.vst3"
  exit 1
fi
bash "$tools/ardour/scan.sh" "${bundles[@]}"
