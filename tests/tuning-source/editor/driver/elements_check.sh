#!/usr/bin/env bash
# The tuning source's element factory seen through the driver: each case of
# elements.table is a layout of one element (or one with its container or
# companion), opened by editor_snapshot --editor zirade; its tree dump and
# "print views" must hold the listed lines.
set -u
bin="$SORVANE_BINARY_DIR/tools/editor-snapshot/editor_snapshot"
here="$SORVANE_SOURCE_DIR/tests/tuning-source/editor/driver"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
fail=0
n=0
echo 'print views' >views.drive
while IFS=$'\t' read -r element expect; do
  case "$element" in ''|'#'*) continue ;; esac
  n=$((n + 1))
  printf '<?xml version="1.0"?>\n<ui>%s</ui>\n' "$element" >case.xml
  if ! "$bin" --editor zirade --layout case.xml --dump-tree --drive views.drive >case.out 2>case.err; then
    echo "FAIL: $element: exit $? ($(cat case.err))"; fail=1; continue
  fi
  IFS='|' read -ra wants <<<"$expect"
  for want in "${wants[@]}"; do
    want="${want# }"; want="${want% }"
    if [ "${want:0:1}" = '!' ]; then
      grep -qF -- "${want:1}" case.out && { echo "FAIL: $element: '${want:1}' should be absent"; fail=1; }
    elif ! grep -qF -- "$want" case.out; then
      echo "FAIL: $element: no line with '$want' in:"; cat case.out; fail=1
    fi
  done
done <"$here/elements.table"

# Every name of the factory has its case.
for name in ScaleInfo TuningTableContainer TuningTable Keyboard nTTLabelledKickButton2 TuningControlText \
    DualTuningControlText ConnectionInfoText MacroInfoText ScaleListContainer ScaleList MacroListContainer MacroList \
    MacroStepListContainer MacroStepList MacroDiscreteListContainer MacroDiscreteList GeneratorListContainer \
    GeneratorList PrimeTableContainer PrimeTable TuningLine LineGraph CircleGraph GraphTooltip TextDisplay \
    ScaleCreatorControlSection ScaleCreatorTuningLine ExportLocationTable MiddleBoxDragFrame MacroStepDragPage; do
  grep -q "^<$name " "$here/elements.table" || { echo "FAIL: no case for $name"; fail=1; }
done
[ "$n" -ge 35 ] || { echo "FAIL: only $n cases read"; fail=1; }
exit $fail
