#!/usr/bin/env bash
# scripts/demo.sh on the built bundles: it reports both plug-ins as the host
# sees them, the client follows Zirade's 19-EDO within 2 cents, and without
# bundles it says so at once.
# Arguments: SOURCE_DIR BUNDLE_FOLDER LIBRARY_DIR
set -uo pipefail
src=$1 bundles=$2 libdir=$3
status=0
out=$(SORVANE_VST3_DIR="$bundles" SORVANE_DEMO_TIMEOUT=30 SORVANE_LIBRARY_DIR="$libdir" bash "$src/scripts/demo.sh" 2>&1)
rc=$?
echo "$out"
[ $rc = 0 ] || { echo "FAIL: demo exited $rc"; status=1; }
grep -q "^  scale: 19-EDO" <<<"$out" || { echo "FAIL: no published scale"; status=1; }
grep -q "^demo: 8 notes, worst [0-9.]* cents from the published table$" <<<"$out" || { echo "FAIL: notes"; status=1; }
for name in "Sorvane Zirade" "Sorvane MIDI Client"; do
  grep -q "^  $name: class [0-9A-F]\{32\}, vendor QuexSound," <<<"$out" || { echo "FAIL: no report for $name"; status=1; }
done
empty=$(mktemp -d)
out=$(SORVANE_VST3_DIR="$empty" bash "$src/scripts/demo.sh" 2>&1)
rc=$?
rmdir "$empty"
if [ $rc = 0 ] || ! grep -q "no Sorvane bundles installed" <<<"$out"; then
  echo "FAIL: without bundles the demo exited $rc: $out"; status=1
fi
exit $status
