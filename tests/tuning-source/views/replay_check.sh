#!/usr/bin/env bash
# A view's driven entries replayed by the probe: for each NAME.jsonl of the
# folder named by the first argument, the entries NAME.transcript shows the
# editor posting ("print edl") must be the script's entries in the same
# order (kinds, with undo groups for the editor's groups; {"op":"now"} lines
# stand for the views' direct writes, which post nothing), and the script
# must replay from its "# state:" file (in the edit-log replay folder) with
# every step undone and redone.
# Usage: replay_check.sh FOLDER
set -u
probe="$SORVANE_BINARY_DIR/tools/sorvane-probe/sorvane-probe"
here="$SORVANE_SOURCE_DIR/tests/tuning-source/views/${1:?folder}"
states="$SORVANE_SOURCE_DIR/tests/tuning-source/editlog/replay"
fail=0
# The posted entries of a transcript, one kind (or "group") a line.
posted() {
  awk '/^edl:/ { inside = 1; next } /^> / { inside = 0 } inside' "$1" |
    grep -oE '^ +[A-Za-z]*EDLEntry: (kind [0-9]+|edl group)?' |
    sed -E 's/^ +//; s/^EDLEntry: kind ([0-9]+)$/\1/; s/^EDLEntry: edl group$/group/;
            s/^RefFreqEDLEntry: $/15/; s/^PeriodEDLEntry: $/17/; s/^RatioEDLEntry: $/18/;
            s/^TuningTableEDLEntry: $/20/; s/^MacroListEDLEntry: $/24/; s/^MacroEDLEntry: $/25/;
            s/^HarmonicStepEDLEntry: $/46/'
}
# The script's entries the same way.
scripted() {
  grep -oE '^\{"(kind":[0-9]+|op":"group-start")' "$1" | sed -E 's/^\{"kind":([0-9]+)$/\1/; s/^\{"op":"group-start"$/group/'
}
for script in "$here"/*.jsonl; do
  name="$(basename "$script" .jsonl)"
  want="$(posted "$here/$name.transcript" | tr '\n' ' ')"
  got="$(scripted "$script" | tr '\n' ' ')"
  if [ -z "$want" ] || [ "$want" != "$got" ]; then
    echo "FAIL: $name: the transcript posts '$want', the script '$got'"; fail=1
  fi
  state="$(sed -n 's/^# state: //p' "$script" | head -1)"
  if ! "$probe" edl-replay "$states/$state" "$script" --check-undo-roundtrip >/dev/null 2>"${TMPDIR:-/tmp}/replay-$$.err"; then
    echo "FAIL: $name.jsonl does not replay:"; cat "${TMPDIR:-/tmp}/replay-$$.err"; fail=1
  fi
done
rm -f "${TMPDIR:-/tmp}/replay-$$.err"
exit $fail
