#!/usr/bin/env bash
# The macro views' scripts through the editor driver: each script's transcript
# (its edit-log entries included) on the software frame.
set -u
bin="$SORVANE_BINARY_DIR/tools/editor-snapshot/editor_snapshot"
here="$SORVANE_SOURCE_DIR/tests/tuning-source/views/macro_list"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
fail=0
for script in "$here"/*.drive; do
  name="$(basename "$script" .drive)"
  # A script may come with a saved state of the same name.
  state=()
  [ -f "$here/$name.json" ] && state=(--state "$here/$name.json")
  if ! "$bin" --editor zirade --backend sw "${state[@]}" --drive "$script" >"$name.out" 2>"$name.err"; then
    echo "FAIL: $name.drive:"; cat "$name.err"; fail=1
  elif ! diff "$here/$name.transcript" "$name.out" >"$name.diff"; then
    echo "FAIL: $name.drive: transcript differs:"; head -40 "$name.diff"; fail=1
  fi
done
exit $fail
