#!/usr/bin/env bash
# sorvane-probe text: parameter and tag texts of a state, with editor
# settings, precision, the compact form, and the same texts in a
# comma-decimal locale.
# Arguments: PROBE FIXTURE_DIR
set -uo pipefail
probe=$1 fixtures=$2
fail() { echo "FAIL: $*"; exit 1; }
state=$fixtures/texts-just.json

expect() {  # OUTPUT TAG TEXT
  local got
  got=$(awk -F'\t' -v t="$2" '$1 == t { sub(/^[^\t]*\t/, ""); print; exit }' <<<"$1")
  [ "$got" = "$3" ] || fail "tag $2: '$got', expected '$3'"
}

out=$("$probe" text "$state" 2 5 563 570 613 2007 11005 736 720 631 633 656 657 582 99999 \
      --editor selectedMacro=3 --editor macroListRow=0 --editor intervalDisplay=1 --held 60,64,67) || fail "text exited $?"
expect "$out" 2 "1 : just échelle"
expect "$out" 563 "just échelle"
expect "$out" 570 "440 Hz"
expect "$out" 613 "BLACK RESTART 2"
expect "$out" 2007 "3/2"
expect "$out" 11005 "16/15"
expect "$out" 736 "NONE"
expect "$out" 720 "4 : 5 : 6"
expect "$out" 631 "SWITCH"
expect "$out" 633 "CC20 +/-"
expect "$out" 656 "55 Hz"
expect "$out" 657 "-48.89 Hz"
expect "$out" 582 "-"
expect "$out" 99999 "<none>"

out=$("$probe" text "$state" 720 655 5004 --editor valueDisplay=1 --editor selectedMacro=3 --held 60,64,67 --precision 1) \
  || fail "text exited $?"
expect "$out" 720 "386.31, 315.64"
expect "$out" 655 "203.9 cents"
expect "$out" 5004 "386.3"

# Without an editor: rows that need one.
out=$("$probe" text "$state" 762 655 582) || fail "text exited $?"
expect "$out" 762 "-"
expect "$out" 655 "<none>"
expect "$out" 582 "-"

# Locale: the same bytes under a comma-decimal locale.
if locale -a 2>/dev/null | grep -qi '^de_DE.utf-\?8$'; then
  a=$(LC_ALL=C "$probe" text "$state" 5 570 5004 655 --editor valueDisplay=1 --editor selectedMacro=3)
  b=$(LC_ALL=de_DE.UTF-8 "$probe" text "$state" 5 570 5004 655 --editor valueDisplay=1 --editor selectedMacro=3)
  [ "$a" = "$b" ] || fail "locale changes the texts: $a / $b"
fi

"$probe" text "$state" >/dev/null 2>&1 && fail "no tags accepted"
"$probe" text "$state" 570 --editor valueDisplay >/dev/null 2>&1 && fail "setting without value accepted"
echo ok
