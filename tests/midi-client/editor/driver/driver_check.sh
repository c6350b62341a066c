#!/usr/bin/env bash
# The client's editor through editor_snapshot --editor client: the status
# line as a master comes, is bypassed and goes, the controls each scene
# shows, the client's menus with the output of the next block and every
# control's help text, against committed transcripts; typed keys, popups and
# the help strip under a resting pointer headless and in an X window.
# Argument: the client's bundle (its manual).
set -euo pipefail
tool="$SORVANE_BINARY_DIR/tools/editor-snapshot/editor_snapshot"
here="$(cd "$(dirname "$0")" && pwd)"
bundle="${1:?usage: driver_check.sh CLIENT_BUNDLE}"
fail=0
for case in status visible menus window tooltips hover; do
  if ! "$tool" --editor client --drive "$here/$case.drive" --expect "$here/$case.expected" >/dev/null; then
    echo "driver_check: $case differs"
    fail=1
  fi
done
# The window per scene, and while a value is typed, on both back ends against
# golden PNGs (a few pixels of tolerance); without OpenGL the gl pictures are
# skipped.
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
for backend in sw gl; do
  mkdir -p "$work/$backend"
  cp "$here/scenes.drive" "$here/typing.drive" "$here/19edo.scl" "$work/$backend/"
  ran=1
  for drive in scenes typing; do
    if ! "$tool" --editor client --backend "$backend" --drive "$work/$backend/$drive.drive" >/dev/null \
        2>"$work/$backend.err"; then
      echo "driver_check: $drive on $backend:"; cat "$work/$backend.err"; fail=1; ran=0
    fi
  done
  [ "$ran" = 1 ] || continue
  if [ "$backend" = gl ] && grep -q 'OpenGL unavailable' "$work/gl.err"; then
    echo "driver_check: no OpenGL here, gl pictures not compared"; continue
  fi
  for golden in "$here"/golden/"$backend"_*.png; do
    name="$(basename "$golden" .png)"; name="${name#${backend}_}"
    "$SORVANE_BINARY_DIR/tools/editor-snapshot/png_compare" "$golden" "$work/$backend/$name.png" --tolerance 3 \
        --max-pixels 16 --diff "$work/$backend-$name.diff.png" || { echo "driver_check: $backend $name differs"; fail=1; }
  done
done
# Through XTest in an X window, on an X server of its own: the same transcript
# as headless; and "Read manual..." chosen in the real preset popup reaches a
# stand-in xdg-open first on PATH with one argument, the bundle's manual.
if command -v xvfb-run >/dev/null; then
  xvfb() { timeout 60 xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp" "$@"; }
  for case in window hover; do
    if ! xvfb "$tool" --editor client --window --drive "$here/$case.drive" --expect "$here/$case.expected" \
        >"$work/$case.out" 2>"$work/$case.err"; then
      echo "driver_check: $case.drive in a window:"; cat "$work/$case.err"; diff "$here/$case.expected" "$work/$case.out"
      fail=1
    fi
  done
  resources="$bundle/Contents/Resources"
  manual="$resources/QuexSound_Sorvane_MIDI_Client_Manual.html"
  [ -s "$manual" ] || { echo "driver_check: the bundle ships no manual at $manual"; fail=1; }
  mkdir -p "$work/bin"
  printf '#!/bin/sh\nprintf "%%s\\n" "$#" "$@" > "%s.tmp" && mv "%s.tmp" "%s"\n' \
    "$work/open.log" "$work/open.log" "$work/open.log" >"$work/bin/xdg-open"
  chmod +x "$work/bin/xdg-open"
  printf 'manual "%s" system\nmenu 6\nclick kGUIPresetMenu\ntick 5\npng %s\n' "$resources" "$work/manual.png" >"$work/manual.drive"
  if ! PATH="$work/bin:$PATH" xvfb "$tool" --editor client --window --drive "$work/manual.drive" \
      >"$work/manual.out" 2>"$work/manual.err"; then
    echo "driver_check: Read manual... in a window:"; cat "$work/manual.err"; fail=1
  fi
  for _ in $(seq 100); do [ -f "$work/open.log" ] && break; sleep 0.05; done
  if [ "$(cat "$work/open.log" 2>/dev/null)" != "$(printf '1\n%s' "$manual")" ]; then
    echo "driver_check: xdg-open was given:"; cat "$work/open.log" 2>/dev/null || echo "(nothing)"; fail=1
  fi
  [ -s "$work/manual.png" ] || { echo "driver_check: the window wrote no png"; fail=1; }
else
  echo "driver_check: no xvfb-run here, the window runs are skipped"
fi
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
