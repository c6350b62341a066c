#!/bin/bash
# Runs every script of scripts/ through `sorvane-probe grid` and compares the
# output with expected/NAME.expected. Usage: run_grid_scripts.sh PROBE FOLDER
set -u
probe="$1"
folder="$2"
failures=0
for script in "$folder"/scripts/*.grid; do
    name=$(basename "$script" .grid)
    model=$(sed -n 's/^# model: //p' "$script" | head -1)
    out=$("$probe" grid --model "$model" --script "$script" 2>/dev/null)
    rc=$?
    if [ $rc -ne 0 ]; then echo "FAIL: $name: exit $rc"; failures=$((failures + 1)); fi
    if [ "$out" != "$(cat "$folder/expected/$name.expected" 2>/dev/null)" ]; then
        echo "FAIL: $name: output differs from expected/$name.expected"
        diff <(echo "$out") "$folder/expected/$name.expected" | head -20
        failures=$((failures + 1))
    fi
done
[ $failures -eq 0 ] && echo "all grid scripts match"
exit $((failures > 0))
