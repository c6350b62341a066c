#!/usr/bin/env bash
# Ardour inserts each bundle's plug-in on a track, runs, saves and reloads the
# session. Arguments: BUNDLE NAME [BUNDLE NAME ...]
set -uo pipefail
tools="${SORVANE_HOST_TOOLS_DIR:?}/ardour"
status=0
while [ $# -ge 2 ]; do
  bundle=$1 name=$2; shift 2
  out=$(bash "$tools/session.sh" --bundle "$bundle" --plugin "$name" --track audio --seconds 1 --reload 2>&1)
  rc=$?
  if [ $rc != 0 ] || ! grep -q "^PLUGIN name=$name .*reloaded" <<<"$out"; then
    echo "FAIL: $name (exit $rc)"; echo "$out"; status=1; continue
  fi
  echo "ok: $name"
done
exit $status
