#!/bin/bash
# sorvane-probe first-start in a temporary home: the first run updates, the
# second finds everything up to date; the client's variant uses "Presets/".
set -u
probe="$SORVANE_BINARY_DIR/tools/sorvane-probe/sorvane-probe"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export HOME="$tmp" XDG_CONFIG_HOME="$tmp/config" XDG_DOCUMENTS_DIR="$tmp/Documents"
mkdir -p "$tmp/res/Factory Presets" "$tmp/Documents/QuexSound/SorvaneMaster"
echo factory >"$tmp/res/Factory Presets/f.VaruriDedevu"
echo old >"$tmp/Documents/QuexSound/SorvaneMaster/a.SorvaneVaruriDedevu"
fail=0
[ "$("$probe" first-start --product "Sorvane Zirade" --resources "$tmp/res")" = updated ] || { echo "FAIL: first run"; fail=1; }
[ -f "$tmp/Documents/QuexSound/Sorvane Zirade/a.VaruriDedevu" ] || { echo "FAIL: legacy file not renamed"; fail=1; }
[ -f "$tmp/Documents/QuexSound/Sorvane Zirade/f.VaruriDedevu" ] || { echo "FAIL: factory preset not copied"; fail=1; }
[ "$("$probe" first-start --product "Sorvane Zirade" --resources "$tmp/res")" = "up to date" ] || { echo "FAIL: second run"; fail=1; }
"$probe" first-start --product "Sorvane MIDI Client" --resources "$tmp/res" >/dev/null || { echo "FAIL: client"; fail=1; }
[ -f "$tmp/Documents/QuexSound/Sorvane MIDI Client/Presets/f.VaruriDedevu" ] || { echo "FAIL: client presets"; fail=1; }
"$probe" first-start 2>/dev/null; [ $? -eq 2 ] || { echo "FAIL: usage"; fail=1; }
exit $fail
