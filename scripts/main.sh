#!/usr/bin/env bash
# Sets up the machine, builds and installs both plug-ins (into ~/.vst3) and the
# tuning library (into ~/.local/lib/Sorvane) for this user, then runs the demo.
# Builds only what it installs: no tests, benchmarks or developer tools
# (scripts/test.sh builds and runs those). SORVANE_JOBS limits the build's
# parallel jobs.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
die() { echo "main: $*" >&2; exit 1; }

bash scripts/setup.sh || die "scripts/setup.sh failed (see above); it installs every package the build needs"

# What the build and the demo need, checked before a build of minutes.
sdk="${SORVANE_VST3_SDK_DIR:-/usr/share/juce/modules/juce_audio_processors/format_types/VST3_SDK}"
scanner="${ARDOUR_LIBDIR:-/usr/lib/ardour7}/ardour-vst3-scanner"
missing=()
command -v cmake >/dev/null 2>&1 || missing+=("cmake (Debian package cmake)")
command -v ninja >/dev/null 2>&1 || missing+=("ninja (Debian package ninja-build)")
command -v "${CXX:-c++}" >/dev/null 2>&1 || missing+=("a C++ compiler: ${CXX:-c++} (Debian package g++)")
[ -f "$sdk/pluginterfaces/base/funknown.h" ] || missing+=("the VST3 SDK at $sdk (Debian package juce-modules-source-data)")
[ -x "$scanner" ] || missing+=("Ardour's VST3 scanner $scanner, for the demo (Debian package ardour)")
command -v python3 >/dev/null 2>&1 || missing+=("python3, for the demo (Debian package python3)")
if [ ${#missing[@]} -gt 0 ]; then
  echo "main: missing:" >&2
  printf '  %s\n' "${missing[@]}" >&2
  die "install what is missing (scripts/setup.sh lists every package) and run again"
fi
cmake_version=$(cmake --version | sed -n 's/^cmake version \([0-9]*\.[0-9]*\).*/\1/p')
printf '%s\n3.25\n' "$cmake_version" | sort -V -C -r 2>/dev/null \
  || die "cmake $cmake_version is too old: 3.25 or newer is needed"

build=build/main
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSORVANE_BUILD_TESTS=OFF \
  "-DSORVANE_VST3_SDK_DIR=$sdk" >/dev/null
cmake --build "$build" -j "${SORVANE_JOBS:-$(nproc)}" --target sorvane_zirade sorvane_midi_client sorvane
# The install rules are the two bundles (cmake/Vst3Bundle.cmake) and the
# tuning library (libsorvane/).
cmake --install "$build"
echo "main: installed bundles:"
ls -d "$HOME/.vst3/Sorvane Zirade.vst3" "$HOME/.vst3/Sorvane MIDI Client.vst3"
echo "main: installed tuning library: $HOME/.local/lib/Sorvane/libsorvane.so"
ls "$HOME/.local/lib/Sorvane/libsorvane.so" >/dev/null
bash scripts/demo.sh
