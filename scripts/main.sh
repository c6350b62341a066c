#!/usr/bin/env bash
# Sets up the machine, builds, installs both plug-ins (into ~/.vst3) and the
# tuning library (into ~/.local/lib/Sorvane, once it is part of the build) for
# this user, then runs the demo. SORVANE_JOBS limits the build's parallel jobs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/setup.sh
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/release -j "${SORVANE_JOBS:-$(nproc)}"
# Installs every install rule of the build: the bundles (cmake/Vst3Bundle.cmake)
# and the tuning library (its own folder's install rule).
cmake --install build/release
echo "main: installed bundles:"
ls -d "$HOME/.vst3/Sorvane Zirade.vst3" "$HOME/.vst3/Sorvane MIDI Client.vst3"
if [ -e "$HOME/.local/lib/Sorvane/libsorvane.so" ]; then
  echo "main: installed tuning library: $HOME/.local/lib/Sorvane/libsorvane.so"
else
  echo "main: tuning library not built yet"
fi
bash scripts/demo.sh
