#!/usr/bin/env bash
# The tuning source's editor and views reach the engine only through its face,
# and the locks of engine objects stay with their owners: no include of the
# processing object, no call of a mutex getter (the editor's own
# conversionMutex() aside), no lock guard on a macro list nor a lock call on
# one, no try_lock on an engine object, no global macro list reached around
# its lock. Usage: check_engine_door.sh [ROOT]
set -euo pipefail
root=${1:-${SORVANE_SOURCE_DIR:?}}
cd "$root"
dirs=(tuning-source/editor tuning-source/views)
status=0

# check WHAT PATTERN [ALLOWED]: source lines matching the extended regular
# expression PATTERN (and not ALLOWED) fail; comment lines are skipped.
check() {
  local what=$1 pattern=$2 allowed=${3:-}
  local found
  found=$(grep -rnE --include='*.cpp' --include='*.h' "$pattern" "${dirs[@]}" |
    grep -vE '^[^:]+:[0-9]+:\s*//' || true)
  if [ -n "$allowed" ] && [ -n "$found" ]; then
    found=$(echo "$found" | grep -vE "$allowed" || true)
  fi
  if [ -n "$found" ]; then
    echo "FAIL: $what:"; echo "$found" | head -20 | sed 's/^/  /'
    status=1
  else
    echo "ok: no file $what"
  fi
}

check 'includes the processing object' '#\s*include\s*"tuning-source/engine/Plug\.h"'
check 'calls a mutex getter' '(\.|->)\s*[A-Za-z_]*[mM]utex\s*\(' '(\.|->)\s*conversionMutex\s*\('
check 'names a macro list in a lock guard' '(lock_guard|unique_lock|scoped_lock|shared_lock)\s*<[^;]*\bMacros\b'
check 'guards a macro list with a deduced lock' \
  '(lock_guard|unique_lock|scoped_lock)\s+\w+\s*[({][^;]*([mM]acros|currentMacroList|ref\.list)'
check 'calls lock on a macro list' \
  '([mM]acros(\(\))?|currentMacroList\([^)]*\)|ref\.list)\s*(\.|->)\s*(lock|unlock|try_lock)\s*\('
check 'calls try_lock on an engine object' \
  '(engine|[pP]lug|[sS]cale|[mM]acros|\.get\(\))[^;]*(\.|->)\s*try_lock\s*\(|try_lock\s*\([^;]*(engine|[pP]lug|[sS]cale|[mM]acros)'
check 'reaches the global macro list around its lock' '\bgetGlobalMacros\s*\('
exit $status
