#!/usr/bin/env bash
# Installs every package the build and the tests need. Idempotent: a second run
# only checks what is there.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
export DEBIAN_FRONTEND=noninteractive

SUDO=""
if [ "$(id -u)" != 0 ]; then SUDO="sudo -E"; fi

# One apt call: jackd2 installed later would remove librtmidi-dev.
PACKAGES=(
  build-essential g++ clang libclang-rt-14-dev lld cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  zlib1g-dev libpng-dev libstb-dev
  juce-modules-source-data
  librtmidi-dev jackd2 libjack-jackd2-dev
  libconcurrentqueue-dev libreaderwriterqueue-dev
  libx11-dev libx11-xcb-dev libxcb1-dev libxkbcommon-dev libxkbcommon-x11-dev
  libxext-dev libxfixes-dev libxrandr-dev libxtst-dev
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libglx-mesa0 mesa-utils
  xvfb xdotool x11-utils imagemagick
  ardour fluidsynth libfluidsynth-dev fluid-soundfont-gm timidity
  python3 python3-numpy
  fonts-open-sans fonts-font-awesome python3-fonttools zenity locales
  valgrind coreutils procps
  # The JSON peers the benchmarks measure against; never linked into the product.
  nlohmann-json3-dev
  # A benchmark peer never linked into the product: the state benchmark's parse reference.
  rapidjson-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if ! command -v npm >/dev/null 2>&1; then missing+=(nodejs npm); fi

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
else
  echo "setup: Debian packages present"
fi

# Locales for the locale-independence tests.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$' || ! locale -a 2>/dev/null | grep -qi '^en_US\.utf8$'; then
  for l in "de_DE.UTF-8 UTF-8" "en_US.UTF-8 UTF-8"; do
    grep -q "^$l" /etc/locale.gen 2>/dev/null || echo "$l" | $SUDO tee -a /etc/locale.gen >/dev/null
  done
  $SUDO locale-gen >/dev/null
fi

# The Montserrat font and the test oracles come from the npm registry.
if [ ! -d "$here/tools/npm/node_modules/@expo-google-fonts/montserrat" ] \
   || [ ! -d "$here/tools/npm/node_modules/xen-dev-utils" ] \
   || [ ! -d "$here/tools/npm/node_modules/moment-of-symmetry" ]; then
  echo "setup: installing npm packages"
  (cd "$here/tools/npm" && npm install --no-audit --no-fund --loglevel=error)
fi
echo "setup: done"
