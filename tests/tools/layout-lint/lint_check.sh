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
# A required list: names used as tags or elements pass, the others are named.
out=$("$lint" good.xml --enum lint.enum --elements Label --containers Page --require required.txt)
rc=$?
[ $rc -eq 1 ] || { echo "required list: exit $rc, wanted 1"; exit 1; }
want=$'required.txt:5: kLintMissing is required but the layout never uses it\nrequired.txt:6: Mystery is required but the layout never uses it'
[ "$out" = "$want" ] || { echo "required list: findings differ:"; echo "$out"; exit 1; }
"$lint" good.xml --require nothere.txt >/dev/null 2>&1; [ $? -eq 2 ] || { echo "missing list: wanted exit 2"; exit 1; }
"$lint" missing.xml >/dev/null 2>&1; [ $? -eq 2 ] || { echo "missing file: wanted exit 2"; exit 1; }
# Overlapping siblings: side by side (_x) and empty ones pass, pages and the
# listed overlays may lie over others; the third label overlaps both.
out=$("$lint" overlap.xml --enum lint.enum --elements Label,Cover --containers Page --overlays Cover)
rc=$?
want=$'overlap.xml:5: <Label> overlaps its sibling <Label> of line 3\noverlap.xml:5: <Label> overlaps its sibling <Label> of line 4'
[ $rc -eq 1 ] && [ "$out" = "$want" ] || { echo "overlaps: exit $rc, findings differ:"; echo "$out"; exit 1; }
"$lint" overlap.xml --enum lint.enum --elements Label,Cover --containers Page >/dev/null ||
  { echo "overlaps: checked without --overlays"; exit 1; }
echo ok
