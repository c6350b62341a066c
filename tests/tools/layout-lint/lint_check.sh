#!/bin/bash
# layout_lint finds each trap of the bad fixture, and passes the good one.
set -u
here=$(cd "$(dirname "$0")" && pwd)
lint="$SORVANE_BINARY_DIR/tools/layout-lint/layout_lint"
cd "$here" || exit 1
out=$("$lint" bad.xml --enum lint.enum --elements Label --containers Page)
rc=$?
[ $rc -eq 1 ] || { echo "bad.xml: exit $rc, wanted 1"; exit 1; }
diff <(echo "$out") expected.txt || { echo "bad.xml: findings differ"; exit 1; }
"$lint" good.xml --enum lint.enum --elements Label --containers Page || { echo "good.xml not clean"; exit 1; }
"$lint" missing.xml >/dev/null 2>&1; [ $? -eq 2 ] || { echo "missing file: wanted exit 2"; exit 1; }
echo ok
