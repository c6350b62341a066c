#!/usr/bin/env bash
# The snapshot tool: golden scenes within tolerance in software and through
# OpenGL, hostile scripts drawn safely, a broken script line reported by
# number with exit 2, and usage errors with exit 2.
set -u
bin="$SORVANE_BINARY_DIR/tools/editor-snapshot"
here="$SORVANE_SOURCE_DIR/tests/tools/editor-snapshot"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail=0

for golden in "$here"/golden/*.png; do
  name="$(basename "$golden" .png)"   # scene@scale
  scene="${name%@*}"; scale="${name#*@}"
  "$bin/editor_snapshot" --scene "$scene" --scale "$scale" --out "$tmp/$name.png" || { echo "FAIL: $name did not render"; fail=1; continue; }
  if ! "$bin/png_compare" "$golden" "$tmp/$name.png" --tolerance 3 --max-pixels 4 --diff "$tmp/$name.diff.png"; then
    echo "FAIL: $name differs from its golden image"; fail=1
  fi
done

"$bin/editor_snapshot" --draw "$here/hostile.draw" --out "$tmp/hostile.png" || { echo "FAIL: hostile script"; fail=1; }
"$bin/editor_snapshot" --draw "$here/hostile.draw" --scale 2 --out "$tmp/hostile2.png" || { echo "FAIL: hostile script at scale 2"; fail=1; }

# Draw scripts through the OpenGL frame: the shapes as in software, and the
# hostile script drawn safely (skipped where no headless OpenGL starts).
if "$bin/editor_snapshot" --draw "$here/seeds/shapes.draw" --backend gl --out "$tmp/gl.png" 2>"$tmp/gl.err"; then
  if grep -q "OpenGL unavailable" "$tmp/gl.err"; then
    echo "note: no headless OpenGL here, draw scripts were drawn in software"
  else
    for scale in 1 2; do
      "$bin/editor_snapshot" --draw "$here/seeds/shapes.draw" --backend gl --scale $scale --out "$tmp/gl$scale.png" \
        || { echo "FAIL: shapes through OpenGL at scale $scale"; fail=1; continue; }
      "$bin/png_compare" "$here/golden/shapes@$scale.png" "$tmp/gl$scale.png" --tolerance 3 --max-pixels 4 \
        --diff "$tmp/gl$scale.diff.png" || { echo "FAIL: shapes through OpenGL at scale $scale differ"; fail=1; }
      "$bin/editor_snapshot" --draw "$here/hostile.draw" --backend gl --scale $scale --out "$tmp/glh.png" \
        || { echo "FAIL: hostile script through OpenGL at scale $scale"; fail=1; }
    done
  fi
else
  echo "FAIL: --draw with --backend gl: $(cat "$tmp/gl.err")"; fail=1
fi

# The editors at a host's content scale, headless: the picture is the frame's
# size at the scale it draws at (Zirade at 980/750 is 1296 x 980, the client
# at 2 twice its 682 x 365); in a window, or outside 0.5..4, a usage error.
pngsize() { od -An -tu1 -j16 -N8 "$1" | awk '{print $3 * 256 + $4 "x" $7 * 256 + $8}'; }
echo "tick 2" >"$tmp/scaled.drive"
for c in "zirade 1.3066667 1296x980" "client 2 1364x730"; do
  set -- $c
  if "$bin/editor_snapshot" --editor "$1" --scale "$2" --drive "$tmp/scaled.drive" --out "$tmp/scaled.png" \
      >/dev/null 2>&1; then
    [ "$(pngsize "$tmp/scaled.png")" = "$3" ] ||
      { echo "FAIL: $1 at --scale $2 drew $(pngsize "$tmp/scaled.png"), wanted $3"; fail=1; }
  else
    echo "FAIL: $1 at --scale $2 did not draw"; fail=1
  fi
  for bad in "--scale 0.4" "--scale 5" "--scale 2 --window"; do
    "$bin/editor_snapshot" --editor "$1" $bad --drive "$tmp/scaled.drive" >/dev/null 2>&1
    [ $? -eq 2 ] || { echo "FAIL: $1 with $bad was not a usage error"; fail=1; }
  done
done

# Help on stdout with exit 0; a usage error on stderr with exit 2, its usage
# line naming every option.
"$bin/editor_snapshot" --help >"$tmp/help" 2>"$tmp/help.err"
rc=$?
[ $rc -eq 0 ] && [ ! -s "$tmp/help.err" ] && grep -q '^usage: editor_snapshot' "$tmp/help" \
  || { echo "FAIL: --help gave $rc"; fail=1; }
for opt in --scene --draw --backend --scale --time --out --layout --enum --dump-tree --editor --zoom --strip \
           --frames --stats --window --hold --print-window --preset-menu --extension --help; do
  grep -q -- "$opt\b" "$tmp/help" || { echo "FAIL: the usage does not name $opt"; fail=1; }
done
for args in "--bogus" "--scene shapes" "--scene shapes --out $tmp/x.png --backend vulkan" \
            "--draw $here/bad.draw --out $tmp/x.png --time soon" "--editor probe --zoom 0.5 --stats" \
            "--editor probe --backend vulkan --stats" "--preset-menu $tmp"; do
  "$bin/editor_snapshot" $args >"$tmp/out" 2>"$tmp/err"
  rc=$?
  [ $rc -eq 2 ] && [ ! -s "$tmp/out" ] && grep -q '^usage: editor_snapshot' "$tmp/err" \
    || { echo "FAIL: '$args' gave $rc, wanted a usage error"; fail=1; }
done

"$bin/editor_snapshot" --draw "$here/bad.draw" --out "$tmp/bad.png" 2>"$tmp/err"
rc=$?
if [ $rc -ne 2 ] || ! grep -q '^4: ' "$tmp/err"; then
  echo "FAIL: a bad line gives exit $rc and '$(cat "$tmp/err")', wanted 2 and line 4"; fail=1
fi
[ -e "$tmp/bad.png" ] && { echo "FAIL: a bad script still wrote a picture"; fail=1; }
"$bin/editor_snapshot" --scene nosuch --out "$tmp/x.png" 2>/dev/null && { echo "FAIL: unknown scene accepted"; fail=1; }
# A layout built by a plain editor: the tree as expected, and a picture.
"$bin/editor_snapshot" --layout "$here/layouts/stock.xml" --enum "$here/layouts/stock.enum" --dump-tree \
  --out "$tmp/layout.png" >"$tmp/layout.tree" || { echo "FAIL: layout did not build"; fail=1; }
diff "$tmp/layout.tree" "$here/layouts/stock.tree" || { echo "FAIL: layout tree differs"; fail=1; }
[ -s "$tmp/layout.png" ] || { echo "FAIL: no layout picture"; fail=1; }
# The probe bundle's own editor: its tree, and a picture.
mkdir -p "$tmp/docs/QuexSound/Sorvane Probe/Presets/Bank"
touch "$tmp/docs/QuexSound/Sorvane Probe/Presets/One.SorvaneProbePreset"
XDG_DOCUMENTS_DIR="$tmp/docs" "$bin/editor_snapshot" --editor probe --dump-tree --out "$tmp/probe.png" >"$tmp/probe.tree" \
  || { echo "FAIL: probe editor did not open"; fail=1; }
diff "$tmp/probe.tree" "$here/layouts/probe.tree" || { echo "FAIL: probe editor tree differs"; fail=1; }
[ -s "$tmp/probe.png" ] || { echo "FAIL: no probe editor picture"; fail=1; }
"$bin/editor_snapshot" --editor nosuch --dump-tree 2>/dev/null && { echo "FAIL: unknown editor accepted"; fail=1; }
# The same editor through the OpenGL frame (software when OpenGL is missing).
XDG_DOCUMENTS_DIR="$tmp/docs" "$bin/editor_snapshot" --editor probe --backend gl --frames 3 --stats \
  --out "$tmp/probe-gl.png" >"$tmp/probe-gl.stats" || { echo "FAIL: OpenGL probe editor"; fail=1; }
if grep -q "^backend gl" "$tmp/probe-gl.stats"; then
  grep -q "^frames 3$" "$tmp/probe-gl.stats" || { echo "FAIL: OpenGL frames not counted"; fail=1; }
else
  echo "note: no OpenGL here, the probe editor was drawn in software"
fi
[ -s "$tmp/probe-gl.png" ] || { echo "FAIL: no OpenGL probe picture"; fail=1; }
# The zoom and the tooltip strip size the window on both back ends; only the
# OpenGL frame scales its views.
for backend in sw gl; do
  for args in "1 off 560x240" "1.5 off 840x360" "1.5 on 840x396" "2 on 1120x528"; do
    set -- $args
    "$bin/editor_snapshot" --editor probe --backend $backend --zoom "$1" --strip "$2" --stats >"$tmp/zs.stats" ||
      { echo "FAIL: $backend zoom $1 strip $2"; fail=1; }
    grep -q "^window $3$" "$tmp/zs.stats" || { echo "FAIL: $backend zoom $1 strip $2: $(grep window "$tmp/zs.stats")"; fail=1; }
  done
done
"$bin/editor_snapshot" --editor probe --zoom 0.5 --stats 2>/dev/null && { echo "FAIL: zoom below 1 accepted"; fail=1; }
"$bin/editor_snapshot" --editor probe --backend vulkan --stats 2>/dev/null && { echo "FAIL: unknown backend accepted"; fail=1; }
# The preset menu made from a folder tree.
pm="$tmp/presets"
mkdir -p "$pm/Keys/Deep" "$pm/v1.2"
touch "$pm/10 B.P" "$pm/2 A.P" "$pm/A.P" "$pm/a.p" "$pm/Keys/k.P" "$pm/Keys/Deep/d.P" "$pm/.h.P"
printf '%s\n' A "2 A" "10 B" Keys/ "  k" "  Deep/" "    d" v1/ - "Load Preset..." "Save Preset..." \
  "Save as Default" "Reset to Default" >"$tmp/pm.expected"
"$bin/editor_snapshot" --preset-menu "$pm" --extension P >"$tmp/pm.out" || { echo "FAIL: preset menu"; fail=1; }
diff "$tmp/pm.out" "$tmp/pm.expected" || { echo "FAIL: preset menu differs"; fail=1; }
exit $fail
