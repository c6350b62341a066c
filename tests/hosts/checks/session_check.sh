#!/usr/bin/env bash
# session.sh --before-reload: the command runs after the save and before the
# reopen, as an argument vector (no shell), in the tool's environment; a
# failing command stops the run before the reopen.
# Arguments: WORK_DIR
set -uo pipefail
session="${SORVANE_HOST_TOOLS_DIR:?}/ardour/session.sh"
work=$1
status=0
fail() { echo "FAIL: $*"; status=1; }
rm -rf -- "$work"
mkdir -p "$work"

# Records what it sees when it runs: whether the session is saved and whether
# the reopen has started (its log exists), its HOME, and its argument.
recorder='{
  [ -f "$SESSION_FILE" ] && echo "saved=yes" || echo "saved=no"
  [ -e "$SESSION_WORK/session-reload.log" ] && echo "reopened=yes" || echo "reopened=no"
  echo "home=$HOME"
  echo "work=$SESSION_WORK"
  printf "arg=%s\n" "$2"
} >"$1"'
tricky='two words; $(touch injected) `touch injected`'

run_recorded() {
  rm -rf -- "$work/ok" "$work/marker"
  out=$(cd "$work" && bash "$session" --work "$work/ok" --seconds 1 \
          --before-reload bash -c "$recorder" recorder "$work/marker" "$tricky" 2>"$work/ok.err")
  rc=$?
}
run_recorded
# The session holds no plug-in, so a crash is Ardour's own (seen once in its
# session load); what is checked here is the tool, so it runs once more.
if [ $rc != 0 ] && grep -q "Ardour died from signal" "$work/ok.err"; then
  echo "Ardour crashed on its own (no plug-in in the session); run once more:"
  sed 's/^/    /' "$work/ok.err"
  run_recorded
fi
echo "$out"
if [ $rc != 0 ]; then
  fail "run with a recorder: exit $rc"; sed 's/^/    /' "$work/ok.err"
else
  order=$(grep -oE '^(SAVED|BEFORE-RELOAD)' <<<"$out" | tr '\n' ' ')
  [ "$order" = "SAVED BEFORE-RELOAD " ] || fail "tagged lines out of order: $order"
  grep -qx "saved=yes" "$work/marker" || fail "the command ran before the save"
  grep -qx "reopened=no" "$work/marker" || fail "the command ran after the reopen started"
  [ -s "$work/ok/session-reload.log" ] || fail "the session was not reopened after the command"
  grep -qxF "home=$work/ok/home" "$work/marker" || fail "the command did not get the work folder's HOME"
  grep -qxF "work=$work/ok" "$work/marker" || fail "SESSION_WORK is not the work folder"
  grep -qxF "arg=$tricky" "$work/marker" || fail "the argument did not arrive unchanged"
  [ ! -e "$work/injected" ] || fail "an argument was run through a shell"
fi

rc=0
bash "$session" --work "$work/failing" --seconds 1 --before-reload sh -c 'exit 3' >/dev/null 2>"$work/failing.err" || rc=$?
[ $rc = 1 ] || fail "failing command: exit $rc, expected 1"
grep -q "exited 3" "$work/failing.err" || fail "failing command: no message naming its exit status"
[ ! -e "$work/failing/session-reload.log" ] || fail "failing command: the session was reopened anyway"

# Usage errors are found before Ardour starts.
for args in "--before-reload" "--before-reload no-such-program-for-sorvane-tests"; do
  rc=0
  # shellcheck disable=SC2086  # split on purpose
  bash "$session" --work "$work/usage" $args >/dev/null 2>&1 || rc=$?
  [ $rc = 2 ] || fail "'$args': exit $rc, expected 2"
done
[ ! -e "$work/usage/session-create.log" ] || fail "a usage error started Ardour"

[ $status = 0 ] && echo "session.sh --before-reload ok"
exit $status
