#!/usr/bin/env bash
# Ardour's scanner on the client's bundle: one class, its vendor, category and buses.
# Argument: the bundle.
set -uo pipefail
out=$(bash "${SORVANE_HOST_TOOLS_DIR:?}/ardour/scan.sh" "$1" 2>&1)
rc=$?
[ $rc = 77 ] && { echo "skip: Ardour's scanner is not installed"; exit 77; }
[ $rc = 0 ] || { echo "FAIL: scan exited $rc"; echo "$out"; exit 1; }
status=0
[ "$(grep -c '<VST3Info ' <<<"$out")" = 1 ] || { echo "FAIL: expected one class"; status=1; }
for want in 'uid="56534558717679536F7276616E65204D"' 'name="Sorvane MIDI Client"' 'vendor="QuexSound"' \
            'category="Instrument"' 'n_inputs="2"' 'n_outputs="2"' 'n_midi_inputs="1"' 'n_midi_outputs="1"'; do
  grep -q "$want" <<<"$out" || { echo "FAIL: no $want"; status=1; }
done
[ $status = 0 ] && echo "ok: $1" || echo "$out"
exit $status
