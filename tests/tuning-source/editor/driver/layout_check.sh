#!/usr/bin/env bash
# The tuning source's own layout as the editor builds it (editor_snapshot
# --editor zirade --dump-tree, 12-step state): the frame's pages and the boxes
# they hold, one line each, equal ui.boxes. Only the two top levels are
# compared, without the boxes' visibility (the editor's relayout sets it), so
# work inside a box leaves the file alone. The layout's debug log names no
# element the factories lack. The two notice pages, which hold no views, equal
# their golden PNGs.
set -u
bin="$SORVANE_BINARY_DIR/tools/editor-snapshot/editor_snapshot"
here="$SORVANE_SOURCE_DIR/tests/tuning-source/editor/driver"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"; rm -f "/dev/shm/${segment#/}"' EXIT
cd "$tmp" || exit 1
fail=0

# The driver's private folders set here, so that the debug log stays readable.
segment="/sorvane-layout-check-$$"
mkdir -p "$tmp/home"
env SORVANE_DRIVER_CHILD="$tmp/home" HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/config" \
    XDG_STATE_HOME="$tmp/home/state" XDG_DATA_HOME="$tmp/home/data" XDG_CACHE_HOME="$tmp/home/cache" \
    XDG_DOCUMENTS_DIR="$tmp/home/Documents" SORVANE_SHM_NAME="$segment" \
    SORVANE_LIBRARY_DIR="$SORVANE_BINARY_DIR/libsorvane" SORVANE_DEBUG_LOG=1 \
    timeout 60 "$bin" --editor zirade --state "$here/twelve.json" --dump-tree >"$tmp/tree.txt" 2>"$tmp/tree.err" ||
  { echo "FAIL: --dump-tree:"; cat "$tmp/tree.err"; fail=1; }

grep -v '^    ' "$tmp/tree.txt" | sed -E '/^  /s/ hidden//' >"$tmp/boxes.txt"
diff "$here/ui.boxes" "$tmp/boxes.txt" >"$tmp/boxes.diff" ||
  { echo "FAIL: the frame's pages and boxes differ from ui.boxes:"; cat "$tmp/boxes.diff"; fail=1; }
# The root: three pages of 992 x 702, the first grown by the tooltip strip.
[ "$(grep -c '^nPage 0 0 992 ' "$tmp/tree.txt")" = 3 ] || { echo "FAIL: not three root pages"; fail=1; }

# The setup page: its pages' heights (TUNING and FILE 128, DISPLAY with five
# items 110, ABOUT 93.5) from their captions, and the two sections' header
# and table rectangles whole inside the preferences view.
prefs="$(sed -n '/^    QuexPreferences /,/^    [^ ]/p' "$tmp/tree.txt")"
[ "$(printf '%s\n' "$prefs" | head -1 | cut -d' ' -f5-9)" = "QuexPreferences 0 0 976 606" ] ||
  { echo "FAIL: the preferences view is not 976 x 606:"; printf '%s\n' "$prefs" | head -1; fail=1; }
heights="$(printf '%s\n' "$prefs" | awk '$1 == "CStaticTextLabel" && /text="(TUNING|DISPLAY|FILE|ABOUT)"/ {
  match($0, /text="[A-Z]+"/); printf "%s %g\n", substr($0, RSTART + 6, RLENGTH - 7), $5 - $3 }')"
[ "$heights" = "$(printf 'TUNING 128\nDISPLAY 110\nFILE 128\nABOUT 93.5')" ] ||
  { echo "FAIL: the setup page heights:"; echo "$heights"; fail=1; }
sections="$(printf '%s\n' "$prefs" | grep -E '^      roundEdgedFrame ' | awk '{print $2, $3, $4, $5}')"
[ "$sections" = "$(printf '568 16 960 44\n568 44 960 144\n568 286 960 314\n568 314 960 414')" ] ||
  { echo "FAIL: the SNAP PRIMES and BULK EXPORT LOCATIONS rectangles:"; echo "$sections"; fail=1; }
printf '%s\n' "$prefs" | grep -q 'text="SNAP PRIMES"' && printf '%s\n' "$prefs" | grep -q 'text="BULK EXPORT LOCATIONS"' ||
  { echo "FAIL: a setup section has no caption"; fail=1; }

log="$tmp/home/state/Sorvane/brontal_log.txt"
if [ -f "$log" ] && grep -E 'unknown element|no widget class' "$log"; then
  echo "FAIL: the layout names elements the editor does not build"; fail=1
fi

timeout 60 "$bin" --editor zirade --backend sw --drive "$here/notice_pages.drive" >pages.out 2>pages.err ||
  { echo "FAIL: notice_pages.drive:"; cat pages.err; fail=1; }
for page in page1 page2; do
  "$SORVANE_BINARY_DIR/tools/editor-snapshot/png_compare" "$here/golden/$page.png" "$page.png" --tolerance 3 \
      --max-pixels 16 --diff "$page.diff.png" || { echo "FAIL: $page differs from its golden PNG"; fail=1; }
done
exit $fail
