#!/bin/bash
# Runs every script of this folder through `sorvane-probe edl-replay` with
# both checks and compares the forwarded entries, the stacks and the counts
# (and what a "# print: WHAT" line adds) with NAME.expected; then the exit codes of unreadable input and of a
# failing check. Usage: run_replay_fixtures.sh PROBE [FOLDER]
set -u
probe="$1"
folder="${2:-$(dirname "$0")}"
cd "$folder" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for script in *.jsonl; do
    name="${script%.jsonl}"
    state=$(sed -n 's/^# state: //p' "$script" | head -1)
    extra=()
    for what in $(sed -n 's/^# print: //p' "$script"); do extra+=(--print "$what"); done
    out=$("$probe" edl-replay "$state" "$script" --print forwarded --print stacks --print counts "${extra[@]}" \
          --check-undo-roundtrip --check-published 2>/tmp/edl-replay-$$.err)
    rc=$?
    [ $rc -eq 0 ] || fail "$script: exit $rc: $(cat /tmp/edl-replay-$$.err)"
    if [ "$out" != "$(cat "$name.expected")" ]; then
        fail "$script: output differs from $name.expected"
        diff <(echo "$out") "$name.expected" | head -20
    fi
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp" /tmp/edl-replay-$$.err' EXIT

# Unreadable input: exit 2 and the line named.
expect_two() {
    local what="$1" state="$2" script="$3" message="$4"
    err=$("$probe" edl-replay "$state" "$script" 2>&1 >/dev/null)
    rc=$?
    [ $rc -eq 2 ] || fail "$what: exit $rc, expected 2"
    case "$err" in *"$message"*) ;; *) fail "$what: message '$err' lacks '$message'" ;; esac
}
printf '{"op":"drain"}\n{"kind":8,"action":"remove","positions":[0]\n' > "$tmp/broken.jsonl"
expect_two "broken JSON" three.json "$tmp/broken.jsonl" "line 2: not a JSON object"
printf '{"kind":8,"action":"shuffle"}\n' > "$tmp/action.jsonl"
expect_two "unknown action" three.json "$tmp/action.jsonl" 'line 1: field "action": unknown name "shuffle"'
printf '\n{"kind":9,"scale":1.5}\n' > "$tmp/fraction.jsonl"
expect_two "fractional index" three.json "$tmp/fraction.jsonl" 'line 2: field "scale"'
printf '{"op":"dance"}\n' > "$tmp/op.jsonl"
expect_two "unknown op" three.json "$tmp/op.jsonl" 'line 1: unknown op "dance"'
printf '{"kind":53}\n' > "$tmp/park.jsonl"
expect_two "stray park entry" three.json "$tmp/park.jsonl" "line 1: kind 53"
printf '{"op":"grid","pads":[[11,60]]}\n' > "$tmp/pads.jsonl"
expect_two "short pad row" three.json "$tmp/pads.jsonl" 'line 1: "pads" must be a list of [pad, note, plays a step] rows'
printf '{"kind":42,"type":1,"bytes":[144,300,1]}\n' > "$tmp/bytes.jsonl"
expect_two "grid byte above 255" three.json "$tmp/bytes.jsonl" 'line 1: field "bytes"'
printf '{"op":"load-state","file":"no-such-state.json"}\n' > "$tmp/load.jsonl"
expect_two "missing state file" three.json "$tmp/load.jsonl" "line 1: cannot read"
echo 'not a state' > "$tmp/state.json"
expect_two "unreadable state" "$tmp/state.json" move.jsonl "not a state"
expect_two "missing state" "$tmp/none.json" move.jsonl "cannot read the file"

# Fields under the record's own names and under the older ones, and a .kbm as
# text or as a file, make the same edits; a .kbm that is neither, or a field
# given under both names, is unreadable input.
state_of() { "$probe" edl-replay twelve.json "$1" --print state 2>&1; }
printf '{"op":"drain"}\n' > "$tmp/nothing.jsonl"
unchanged=$(state_of "$tmp/nothing.jsonl")
printf '{"kind":18,"ratioIndex":0,"step":2,"num":5,"den":4,"update":1}\n' > "$tmp/ratio-own.jsonl"
printf '{"kind":18,"scale":0,"step":2,"num":5,"den":4,"update":1}\n' > "$tmp/ratio-old.jsonl"
own=$(state_of "$tmp/ratio-own.jsonl")
[ "$own" != "$unchanged" ] || fail "kind 18 with ratioIndex changed nothing"
[ "$own" = "$(state_of "$tmp/ratio-old.jsonl")" ] || fail "kind 18: ratioIndex and scale differ"
kbm_text='! text\n6\n0\n127\n60\n69\n432.0\n5\n0\n1\nx\n2\n3\n4\n'
printf '{"kind":22,"scale":0,"action":"kbmMap","kbm":"%s"}\n' "$kbm_text" > "$tmp/kbm-text.jsonl"
printf '{"kind":22,"scale":0,"action":"kbmMap","kbm":"%s"}\n' "$PWD/files/whole.kbm" > "$tmp/kbm-file.jsonl"
text=$(state_of "$tmp/kbm-text.jsonl")
[ "$text" != "$unchanged" ] || fail ".kbm text changed nothing"
[ "$text" = "$(state_of "$tmp/kbm-file.jsonl")" ] || fail ".kbm text and file differ"
printf '{"op":"drain"}\n{"kind":22,"scale":0,"action":"kbmMap","kbm":"no-such.kbm"}\n' > "$tmp/kbm-missing.jsonl"
expect_two "missing .kbm file" twelve.json "$tmp/kbm-missing.jsonl" 'line 2: field "kbm"'
printf '{"kind":22,"scale":0,"action":"kbmMap","kbm":"12\\nnot a map\\n"}\n' > "$tmp/kbm-bad.jsonl"
expect_two "broken .kbm text" twelve.json "$tmp/kbm-bad.jsonl" 'line 1: field "kbm"'
# The carried copies of kinds 29, 41 and 44 are read under their own names.
printf '%s\n' '{"kind":29,"scale":0,"savedScale":{"scaleDef":{"octsize":5}}}' \
    '{"kind":41,"scale":0,"step":1,"savedScale":{"scaleDef":{"octsize":7}}}' \
    '{"kind":44,"action":"exitScaleCreatorCancel","scale":0,"savedDefinition":{"octsize":5}}' > "$tmp/saved.jsonl"
err=$("$probe" edl-replay twelve.json "$tmp/saved.jsonl" 2>&1 >/dev/null)
rc=$?
[ $rc -eq 0 ] || fail "saved copies: exit $rc: $err"
printf '{"kind":18,"ratioIndex":0,"scale":0,"step":2,"num":5,"den":4}\n' > "$tmp/both.jsonl"
expect_two "both names of a field" twelve.json "$tmp/both.jsonl" 'line 1: fields "ratioIndex" and "scale"'

# A selection is not undoable: the round trip fails with exit 1 and names the check.
printf '{"kind":9,"scale":2,"whichScale":2}\n' > "$tmp/select.jsonl"
err=$("$probe" edl-replay three.json "$tmp/select.jsonl" --check-undo-roundtrip 2>&1 >/dev/null)
rc=$?
[ $rc -eq 1 ] || fail "round trip of a selection: exit $rc, expected 1"
case "$err" in *"check-undo-roundtrip: after undoing every step, line "*) ;; *) fail "round trip message: $err" ;; esac

# Refused entries leave the state as an empty script does.
printf '{"op":"drain"}\n' > "$tmp/empty.jsonl"
if [ "$("$probe" edl-replay twelve.json hostile.jsonl --print state)" != \
     "$("$probe" edl-replay twelve.json "$tmp/empty.jsonl" --print state)" ]; then
    fail "hostile.jsonl changed the state"
fi

# The default print is the state, and the published table has 128 keys.
out=$("$probe" edl-replay three.json move.jsonl)
[ "$(echo "$out" | head -1)" = "== state" ] || fail "default print is not the state"
keys=$("$probe" edl-replay three.json move.jsonl --print published | grep -c '^[0-9]* [0-9.e+-]*$')
[ "$keys" -eq 128 ] || fail "published table has $keys keys"

[ $failures -eq 0 ] && echo ok
exit $((failures != 0))
