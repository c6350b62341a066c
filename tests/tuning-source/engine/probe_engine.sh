#!/usr/bin/env bash
# sorvane-probe engine: the published table, the unclamped one, --meta, --pref
# and the refusal of a state that does not load.
# Arguments: PROBE FIXTURE_DIR
set -uo pipefail
probe=$1 fixtures=$2
fail() { echo "FAIL: $*"; exit 1; }
work=$(mktemp -d); trap 'rm -rf "$work"' EXIT

out=$("$probe" engine "$fixtures/five-tone-tritave.json" --meta) || fail "engine exited $?"
[ "$(grep -vc '^#' <<<"$out")" = 128 ] || fail "expected 128 key lines"
for line in "# name=five" "# period=3" "# mapsize=7" "# mapstart=60" "# refkey=61" "# bypassed=0"; do
  grep -qx "$line" <<<"$out" || fail "missing '$line'"
done
# Key 62 is unmapped and filtered on every channel: bit 30 of word 1 of each channel.
filter=$(grep '^# filter=' <<<"$out" | cut -d= -f2)
[ "$(wc -w <<<"$filter")" = 64 ] || fail "filter of 64 words"
word=$(awk '{print $2}' <<<"$filter")
(( (0x$word >> 30) & 1 )) || fail "key 62 not filtered: $word"
# The reference key sounds at the reference frequency, with 12 significant digits or more.
grep -Eqx '61 300(\.0+)?' <<<"$out" || fail "key 61: $(grep '^61 ' <<<"$out")"
awk '!/^#/ && $1 == 63 { if (length($2) < 13) exit 1 }' <<<"$out" || fail "too few digits: $(grep '^63 ' <<<"$out")"

# The published table is capped by a frequency limit; the unclamped one is not.
capped=$("$probe" engine "$fixtures/five-tone-tritave.json" --pref "Frequency Upper Limit=22.05kHz") || fail "capped run"
raw=$("$probe" engine "$fixtures/five-tone-tritave.json" --unclamped --pref "Frequency Upper Limit=22.05kHz") || fail "raw run"
[ "$(awk '$1 == 127 {print $2}' <<<"$capped")" = 22050 ] || fail "key 127 capped: $(grep '^127 ' <<<"$capped")"
awk '$1 == 127 { exit !($2 > 22050) }' <<<"$raw" || fail "key 127 unclamped: $(grep '^127 ' <<<"$raw")"

# Compressed like a host's chunk: the same table.
"$probe" state "$fixtures/five-tone-tritave.json" --zip "$work/zipped" || fail "zip the fixture"
zipped=$("$probe" engine "$work/zipped") || fail "zipped state refused"
[ "$zipped" = "$(grep -v '^#' <<<"$out")" ] || fail "zipped state gives another table"

# A state that does not load: a reason on stderr, exit 1, nothing on stdout.
printf '{"scaleList":[' >"$work/broken"
"$probe" engine "$work/broken" >"$work/out" 2>"$work/err"; rc=$?
[ $rc = 1 ] || fail "broken state exited $rc"
[ -s "$work/err" ] && [ ! -s "$work/out" ] || fail "broken state: reason on stderr only"
"$probe" engine "$work/none" >/dev/null 2>&1; [ $? = 1 ] || fail "missing file"

# --param: plain values by title, applied after the state in order.
three="$fixtures/three-scales.json"
name_of() { grep '^# name=' <<<"$1" | cut -d= -f2-; }
out=$("$probe" engine "$three" --meta --param "Scale=1") || fail "Scale=1 exited $?"
[ "$(name_of "$out")" = second ] || fail "Scale=1 gave '$(name_of "$out")'"
out=$("$probe" engine "$three" --meta --param "Scale=127") || fail "Scale=127 exited $?"
[ "$(name_of "$out")" = third ] || fail "Scale=127 gave '$(name_of "$out")'"
out=$("$probe" engine "$three" --meta --param "Scale=2" --param "Bypass=1") || fail "Bypass=1 exited $?"
[ "$(name_of "$out")" = 12-TET ] && grep -qx '# bypassed=1' <<<"$out" || fail "bypass: $(grep '^#' <<<"$out" | head -7)"
grep -Eqx '69 440(\.0+)?' <<<"$out" && grep -Eqx '81 880(\.0+)?' <<<"$out" || fail "bypass table: $(grep -E '^(69|81) ' <<<"$out")"
grep -qx '# filter=00000000\( 00000000\)*' <<<"$out" || fail "bypass filter not all clear"
out=$("$probe" engine "$three" --meta --param "Scale=2" --param "Bypass=1" --param "Bypass=0") || fail "Bypass=0 exited $?"
[ "$(name_of "$out")" = third ] && grep -qx '# bypassed=0' <<<"$out" || fail "bypass off: $(name_of "$out")"
for bad in "Nothing=1" "Scale" "Scale=x"; do
  "$probe" engine "$three" --param "$bad" >/dev/null 2>"$work/err"; rc=$?
  [ $rc = 1 ] && [ -s "$work/err" ] || fail "--param $bad exited $rc"
done

# A global macro automated by --param moves the tuning as the reference computes
# it from the same state with that parameter value stored.
here=$(dirname "$0")
if command -v python3 >/dev/null; then
  python3 - "$fixtures/macro-bank.json" "$work/macro.json" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
d["parameters"]["kMacro1"] = 20 / 127.0
json.dump(d, open(sys.argv[2], "w"))
PY
  env -u SORVANE_SHM_NAME python3 "$here/macro_chain_reference.py" "$probe" --table "$work/macro.json" | grep -v '^#' >"$work/ref" || fail "reference"
  "$probe" engine "$fixtures/macro-bank.json" --param "Global Macro 2=20" >"$work/par" || fail "Global Macro 2=20"
  paste "$work/ref" "$work/par" | awk '{ d = $2 - $4; if (d < 0) d = -d; if ($1 != $3 || d > 1e-9 * $2) { print; bad = 1 } } END { exit bad }' \
    || fail "Global Macro 2=20 differs from the reference"
fi
echo "probe engine: ok"
