#!/usr/bin/env bash
# Every symbol a product library defines lives in its product's namespace, so
# one program can link both engines. Usage: check_namespaces.sh NAMESPACE LIB...
set -euo pipefail
ns=$1; shift
status=0
for lib in "$@"; do
  # Strong definitions only: weak ones are inline code of the headers used;
  # sanitizer builds add markers of their own.
  stray=$(nm -C --defined-only "$lib" 2>/dev/null | awk '$2 ~ /^[TDBR]$/' | cut -d' ' -f3- |
    grep -vE "^((typeinfo|typeinfo name|vtable|VTT|guard variable|construction vtable|non-virtual thunk|virtual thunk) (for|to) )?${ns}::" |
    grep -vE '^__(odr_asan|asan|sancov|tsan|ubsan)' || true)
  if [ -n "$stray" ]; then
    echo "FAIL: $lib defines outside namespace $ns:"; echo "$stray" | head -20 | sed 's/^/  /'
    status=1
  else
    echo "ok: $lib"
  fi
done
exit $status
