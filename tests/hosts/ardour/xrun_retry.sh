#!/usr/bin/env bash
# Runs a real-host test command; when its checks failed (exit 1: not a crash,
# a missing tool or a usage error) after Ardour counted dropped cycles (xruns)
# in one of its sessions, none of which crashed, runs it once more and says so.
# Usage: xrun_retry.sh CMD [ARG...]. Exits as the last run did.
set -u
[[ $# -ge 1 ]] || { echo "usage: xrun_retry.sh CMD [ARG...]" >&2; exit 2; }
counts=$(mktemp)
trap 'rm -f "$counts"' EXIT
# session.sh appends each run's "XRUNS n" line here.
export TK_XRUN_LOG=$counts
"$@"
rc=$?
xruns=$(awk '$1 == "XRUNS" && $2 ~ /^[0-9]+$/ { s += $2 } END { print s + 0 }' "$counts")
if [[ $rc -eq 1 && $xruns -gt 0 ]] && ! grep -q '^CRASHED ' "$counts"; then
  echo "Ardour counted $xruns dropped cycles (xruns) in that run: running it once more"
  : >"$counts"
  "$@"
  rc=$?
fi
exit "$rc"
