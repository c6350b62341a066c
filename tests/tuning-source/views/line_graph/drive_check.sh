#!/usr/bin/env bash
# The line graph's scripts through the editor driver: each script's transcript
# (its edit-log entries included) on the software frame and, where a headless
# EGL display starts, the same transcript on the OpenGL frame.
set -u
bin="$SORVANE_BINARY_DIR/tools/editor-snapshot/editor_snapshot"
here="$SORVANE_SOURCE_DIR/tests/tuning-source/views/line_graph"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
fail=0
for script in "$here"/*.drive; do
  name="$(basename "$script" .drive)"
  for backend in sw gl; do
    if ! "$bin" --editor zirade --backend "$backend" --drive "$script" >"$name-$backend.out" 2>"$name-$backend.err"; then
      echo "FAIL: $name.drive on $backend:"; cat "$name-$backend.err"; fail=1
      continue
    fi
    if [ "$backend" = gl ] && grep -q 'OpenGL unavailable' "$name-$backend.err"; then
      echo "note: no headless OpenGL here, the gl run of $name.drive is skipped"
      continue
    fi
    if ! diff "$here/$name.transcript" "$name-$backend.out" >"$name-$backend.diff"; then
      echo "FAIL: $name.drive on $backend: transcript differs:"; head -40 "$name-$backend.diff"; fail=1
    fi
  done
done
exit $fail
