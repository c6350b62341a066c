#!/usr/bin/env bash
# Ardour lists the client's parameters 0-37 with the table's titles, ranges and defaults.
# Arguments: BUNDLE EXPECTED
set -uo pipefail
bundle=$1 expected=$2
command -v "${TK_ARDOUR_LUA:-ardour7-lua}" >/dev/null 2>&1 || { echo "SKIP: Ardour 7 is not installed"; exit 77; }
out=$(bash "${SORVANE_HOST_TOOLS_DIR:?}/ardour/session.sh" --bundle "$bundle" --plugin "Sorvane MIDI Client" \
  --track midi --list-params 2>&1) || { echo "FAIL: session.sh"; echo "$out"; exit 1; }
got=$(grep '^PARAM ' <<<"$out" | awk '{ split($2, a, "="); if (a[2] <= 37) print }')
if ! diff <(printf '%s\n' "$got") "$expected"; then
  echo "FAIL: the parameter list differs from $expected"; exit 1
fi
echo "ok: 38 parameters"
