#!/usr/bin/env bash
# Scans bundles with Ardour's VST3 scanner and checks the class ID it reports.
# Arguments: BUNDLE UID [BUNDLE UID ...]
set -uo pipefail
tools="${SORVANE_HOST_TOOLS_DIR:?}/ardour"
status=0
while [ $# -ge 2 ]; do
  bundle=$1 uid=$2; shift 2
  out=$(bash "$tools/scan.sh" "$bundle" 2>&1)
  rc=$?
  if [ $rc != 0 ]; then
    echo "FAIL: scan of $bundle exited $rc"; echo "$out"; status=1; continue
  fi
  count=$(grep -c '<VST3Info ' <<<"$out")
  if [ "$count" != 1 ] || ! grep -q "<VST3Info uid=\"$uid\"" <<<"$out"; then
    echo "FAIL: $bundle: expected one class $uid"; echo "$out"; status=1; continue
  fi
  grep -q 'vendor="QuexSound"' <<<"$out" || { echo "FAIL: vendor"; echo "$out"; status=1; }
  echo "ok: $bundle -> $uid"
done
exit $status
