#!/usr/bin/env bash
# The element factory seen through the snapshot tool: each case of the table is
# built alone, as a one-element layout, by the probe's editor; its tree dump
# must hold the listed lines (class, place, tag and key settings).
set -u
bin="$SORVANE_BINARY_DIR/tools/editor-snapshot/editor_snapshot"
here="$SORVANE_SOURCE_DIR/tests/tools/editor-snapshot/factory"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail=0
n=0
# The learn menu every framework editor adds; no element builds it.
learn='^COptionMenu 0 0 0 0 tag=505 hidden entries=0$'

while IFS=$'\t' read -r element expect; do
  case "$element" in ''|'#'*) continue ;; esac
  n=$((n + 1))
  printf '<?xml version="1.0"?>\n<ui>%s</ui>\n' "$element" >"$tmp/case.xml"
  if ! "$bin" --editor probe --layout "$tmp/case.xml" --enum "$here/tags.enum" --dump-tree >"$tmp/case.tree" 2>"$tmp/case.err"; then
    echo "FAIL: $element: exit $? ($(cat "$tmp/case.err"))"; fail=1; continue
  fi
  grep -v "$learn" "$tmp/case.tree" >"$tmp/views.tree"
  if [ "$expect" = nothing ]; then
    [ -s "$tmp/views.tree" ] && { echo "FAIL: $element built:"; cat "$tmp/views.tree"; fail=1; }
    continue
  fi
  IFS='|' read -ra wants <<<"$expect"
  for want in "${wants[@]}"; do
    want="${want# }"; want="${want% }"
    if [ "${want:0:1}" = '!' ]; then
      grep -qF -- "${want:1}" "$tmp/case.tree" && { echo "FAIL: $element: '${want:1}' should be absent"; fail=1; }
    elif ! grep -qF -- "$want" "$tmp/case.tree"; then
      echo "FAIL: $element: no line with '$want' in:"; cat "$tmp/case.tree"; fail=1
    fi
  done
done <"$here/cases.table"

[ "$n" -ge 40 ] || { echo "FAIL: only $n cases read"; fail=1; }
exit $fail
