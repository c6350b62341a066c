#!/usr/bin/env bash
# "Export SysEx..." through editor_snapshot --editor client with dialog
# answers: each file equals the dump sorvane-probe writes for the same
# table, name and settings; a scale name with '/' stays one file in the
# chosen folder; a cancelled dialog writes nothing; a missing folder gives
# the alert and no file.
set -euo pipefail
tool="$SORVANE_BINARY_DIR/tools/editor-snapshot/editor_snapshot"
probe="$SORVANE_BINARY_DIR/tools/sorvane-probe/sorvane-probe"
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cp "$here/syx.drive" "$here/19edo.scl" "$work/"
mkdir "$work/named"
"$tool" --editor client --drive "$work/syx.drive" --expect "$here/syx.expected" >/dev/null
fail=0
same() { # FILE PROBE-ARGS...
  local file="$1"; shift
  "$probe" mts "$work/frequencies.txt" "$@" --syx "$work/probe.syx" >/dev/null
  cmp -s "$work/probe.syx" "$work/$file" || { echo "syx_check: $file differs from sorvane-probe mts $*"; fail=1; }
}
same bulk.syx --kind bulk --name "19 EDO"
same bulksingle.syx --kind bulk+single --name "19 EDO"
same single127.syx --kind single --limit 127 --name "19 EDO"
same single16.syx --kind single --limit 16 --name "19 EDO"
same single1.syx --kind single --limit 1 --name "19 EDO"
same named/x_y.syx --kind bulk --name "x/y"
# Message counts: one bulk dump; single-note messages of at most the limit.
count() { tr -cd '\367' < "$work/$1" | wc -c; }
for row in "bulk.syx 1" "single127.syx 2" "single16.syx 8" "single1.syx 128"; do
  set -- $row
  [ "$(count "$1")" -eq "$2" ] || { echo "syx_check: $1 holds $(count "$1") messages, not $2"; fail=1; }
done
[ "$(ls -A "$work/named")" = "x_y.syx" ] || { echo "syx_check: named/ holds $(ls -A "$work/named")"; fail=1; }
[ ! -e "$work/gone" ] || { echo "syx_check: the missing folder was made"; fail=1; }
exit $fail
