#!/bin/bash
# A private JACK server on the dummy driver and an emulated Launchpad X of two
# RtMidi virtual ports: the grid's JACK ports reach it byte for byte, and a
# pad pressed on it plays its key into a synth's port through the tuning source.
# A run whose checks failed (exit 1, not a crash) while the server reported
# dropped cycles (xruns) or a client kicked out for lateness is run once
# more, and the output says so.
# Usage: jack_fake_launchpad.sh PROGRAM. Exit 77 when jackd is missing.
set -u
program="$1"
command -v jackd > /dev/null || { echo "jackd missing: skipped"; exit 77; }
scale=${SORVANE_TIME_SCALE:-1}
[[ $scale =~ ^[0-9]+(\.[0-9]+)?$ ]] || scale=1
export SORVANE_MIDI_API=jack JACK_NO_AUDIO_RESERVATION=1
log=$(mktemp)
jack_pid=
stop_server() {
    [ -n "$jack_pid" ] || return 0
    kill "$jack_pid" 2> /dev/null; wait "$jack_pid" 2> /dev/null
    jack_pid=
}
trap 'stop_server; rm -f "$log"' EXIT

run_once() {  # attempt: 0 passed, else the program's status
    local server="sorvane-grid-$$-$1" tries
    export JACK_DEFAULT_SERVER="$server"
    : > "$log"
    jackd -n "$server" --no-realtime -d dummy -r 48000 -p 256 > "$log" 2>&1 &
    jack_pid=$!
    # The server answers once its socket is there.
    tries=$(awk -v f="$scale" 'BEGIN { printf "%d\n", 50 * (f < 1 ? 1 : f) }')
    for _ in $(seq "$tries"); do
        ls /dev/shm/jack*"$server"* > /dev/null 2>&1 && break
        ls "${TMPDIR:-/tmp}"/jack-*/"$server" > /dev/null 2>&1 && break
        sleep 0.1
    done
    sleep 0.5
    kill -0 "$jack_pid" 2> /dev/null || { echo "FAIL: jackd did not start"; cat "$log"; return 1; }
    "$program"
    local rc=$?
    stop_server
    return $rc
}

run_once 1
rc=$?
if [ $rc -eq 1 ] && grep -qiE 'xrun|zombif|not finished|timed out' "$log"; then
    echo "jackd reported late or dropped cycles in that run:"
    grep -iE 'xrun|zombif|not finished|timed out' "$log" | head -5 | sed 's/^/    /'
    echo "running it once more"
    run_once 2
    rc=$?
fi
exit $rc
