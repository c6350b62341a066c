#!/usr/bin/env bash
# A view's scripts through the editor driver: each script of the folder named
# by the first argument, its transcript (edit-log entries included) on each
# back end the second argument names (default sw; the first is compared with
# a script's JSON Lines); an OpenGL run is skipped where no headless EGL
# display starts.
# Usage: drive_check.sh FOLDER [BACKENDS]
set -u
bin="$SORVANE_BINARY_DIR/tools/editor-snapshot/editor_snapshot"
probe="$SORVANE_BINARY_DIR/tools/sorvane-probe/sorvane-probe"
here="$SORVANE_SOURCE_DIR/tests/tuning-source/views/${1:?folder}"
backends="${2:-sw}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
fail=0
for script in "$here"/*.drive; do
  name="$(basename "$script" .drive)"
  # A script may come with a saved state of the same name.
  state=()
  [ -f "$here/$name.json" ] && state=(--state "$here/$name.json")
  for backend in $backends; do
    out="$name-$backend"
    if ! "$bin" --editor zirade --backend "$backend" "${state[@]}" --drive "$script" >"$out.out" 2>"$out.err"; then
      echo "FAIL: $name.drive on $backend:"; cat "$out.err"; fail=1
      continue
    fi
    if [ "$backend" = gl ] && grep -q 'OpenGL unavailable' "$out.err"; then
      echo "note: no headless OpenGL here, the gl run of $name.drive is skipped"
      continue
    fi
    # Compared whole: an entry's text may run over several lines.
    if ! diff "$here/$name.transcript" "$out.out" >"$out.diff"; then
      echo "FAIL: $name.drive on $backend: transcript differs:"; head -40 "$out.diff"; fail=1
    fi
  done
  # A script may come with its edits as JSON Lines: the probe replays them,
  # undone and redone back to the same state, and their actions are the
  # driven ones (lines before "# driven" only set the scene up).
  if [ -f "$here/$name.jsonl" ]; then
    replayState="$SORVANE_SOURCE_DIR/tests/tuning-source/editlog/replay/twelve.json"
    [ -f "$here/$name.json" ] && replayState="$here/$name.json"
    if ! "$probe" edl-replay "$replayState" "$here/$name.jsonl" --check-undo-roundtrip >"$name-replay.out" 2>&1; then
      echo "FAIL: edl-replay of $name.jsonl:"; cat "$name-replay.out"; fail=1
    fi
    driven="$(grep -o 'action=[a-zA-Z]*' "$name-${backends%% *}.out" 2>/dev/null | sed 's/.*=//' | tr '\n' ' ')"
    replayed="$(sed -n '/^# driven/,$p' "$here/$name.jsonl" | grep -q . && sed -n '/^# driven/,$p' "$here/$name.jsonl" ||
      cat "$here/$name.jsonl")"
    replayed="$(printf '%s\n' "$replayed" | grep -o '"action":"[a-zA-Z]*"' | sed 's/.*:"//; s/"$//' | tr '\n' ' ')"
    [ "$driven" = "$replayed" ] || { echo "FAIL: $name: driven actions '$driven', replayed '$replayed'"; fail=1; }
  fi
done
exit $fail
