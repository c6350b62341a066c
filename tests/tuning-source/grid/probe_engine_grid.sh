#!/usr/bin/env bash
# sorvane-probe engine --grid-model: pads of a Launchpad X on a 19-key map
# play the map's keys into the synth port, the published table gives their
# pitches, and the engine's notes light and unlight the pads.
# Arguments: PROBE FOLDER
set -uo pipefail
probe=$1 folder=$2
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT
# Pad 11 (row 0, column 0) plays key 60; pad 42 (row 3, column 1) key 60 + 3 x 8 + 1 = 85.
printf '0 90 0B 64\n100 90 2A 50\n200 80 0B 00\n300 80 2A 00\n' > "$work/pads"
out=$("$probe" engine "$folder/fixtures/nineteen.json" --grid "$work/pads" --grid-model "Launchpad X") || fail "engine exited $?"
expected='# midi-out 90 3C 64
# grid-out 90 0B 09
# midi-out 90 55 50
# grid-out 90 2A 09
# midi-out 80 3C 00
# grid-out 90 0B 19
# midi-out 80 55 00
# grid-out 90 2A 00'
[ "$(grep '^# \(midi\|grid\)-out' <<<"$out")" = "$expected" ] || fail "grid lines:
$(grep '^#' <<<"$out")"
# Key 85 sounds 25 steps of 19 to the octave above key 60.
awk '$1 == 60 { f60 = $2 } $1 == 85 { f85 = $2 }
     END { want = f60 * 2 ^ (25 / 19); if (f85 < want * 0.999999 || f85 > want * 1.000001) exit 1 }' <<<"$out" ||
    fail "key 85: $(grep '^85 ' <<<"$out"), key 60: $(grep '^60 ' <<<"$out")"
echo "ok"
