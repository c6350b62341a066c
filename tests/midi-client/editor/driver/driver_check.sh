#!/usr/bin/env bash
# The client's editor through editor_snapshot --editor client: the status
# line as a master comes, is bypassed and goes, the controls each scene
# shows, and the client's menus with the output of the next block, against
# committed transcripts.
set -euo pipefail
tool="$SORVANE_BINARY_DIR/tools/editor-snapshot/editor_snapshot"
here="$(cd "$(dirname "$0")" && pwd)"
fail=0
for case in status visible menus; do
  if ! "$tool" --editor client --drive "$here/$case.drive" --expect "$here/$case.expected" >/dev/null; then
    echo "driver_check: $case differs"
    fail=1
  fi
done
# The window per scene on both back ends against golden PNGs (a few pixels of
# tolerance); without OpenGL the gl pictures are skipped.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for backend in sw gl; do
  mkdir -p "$work/$backend"
  cp "$here/scenes.drive" "$here/19edo.scl" "$work/$backend/"
  if ! "$tool" --editor client --backend "$backend" --drive "$work/$backend/scenes.drive" >/dev/null 2>"$work/$backend.err"; then
    echo "driver_check: scenes on $backend:"; cat "$work/$backend.err"; fail=1; continue
  fi
  if [ "$backend" = gl ] && grep -q 'OpenGL unavailable' "$work/gl.err"; then
    echo "driver_check: no OpenGL here, gl pictures not compared"; continue
  fi
  for golden in "$here"/golden/"$backend"_*.png; do
    name="$(basename "$golden" .png)"; name="${name#${backend}_}"
    "$SORVANE_BINARY_DIR/tools/editor-snapshot/png_compare" "$golden" "$work/$backend/$name.png" --tolerance 3 \
        --max-pixels 16 --diff "$work/$backend-$name.diff.png" || { echo "driver_check: $backend $name differs"; fail=1; }
  done
done
# A line the driver cannot read is a usage error, not a pass.
bad="$work/bad.drive"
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
