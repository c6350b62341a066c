#!/usr/bin/env bash
# Each module must export exactly the five entry points, nothing else.
set -euo pipefail
expected=$'ExitDll\nGetPluginFactory\nInitDll\nModuleEntry\nModuleExit'
status=0
for so in "$@"; do
  if [ ! -f "$so" ]; then
    echo "missing: $so"; status=1; continue
  fi
  got=$(nm -D --defined-only "$so" | awk '{print $NF}' | sort)
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $so exports:"; echo "$got" | sed 's/^/  /'
    status=1
  else
    echo "ok: $so"
  fi
  # A module must not need any symbol that only another module could give.
  if nm -D --undefined-only "$so" | awk '{print $NF}' | grep -E '^(GetPluginFactory|ModuleEntry|ModuleExit|InitDll|ExitDll)$'; then
    echo "FAIL: $so imports an entry point"; status=1
  fi
done
exit $status
