#!/usr/bin/env bash
# The client's editor through editor_snapshot --editor client: the status
# line as a master comes, is bypassed and goes, and the controls each scene
# shows, against committed transcripts.
set -euo pipefail
tool="$SORVANE_BINARY_DIR/tools/editor-snapshot/editor_snapshot"
here="$(cd "$(dirname "$0")" && pwd)"
fail=0
for case in status visible; do
  if ! "$tool" --editor client --drive "$here/$case.drive" --expect "$here/$case.expected" >/dev/null; then
    echo "driver_check: $case differs"
    fail=1
  fi
done
# A line the driver cannot read is a usage error, not a pass.
bad="$(mktemp)"
trap 'rm -f "$bad"' EXIT
echo "master publish" > "$bad"
set +e
"$tool" --editor client --drive "$bad" >/dev/null 2>&1
status=$?
set -e
if [ "$status" -ne 2 ]; then
  echo "driver_check: a bad line gave $status, expected 2"
  fail=1
fi
exit $fail
