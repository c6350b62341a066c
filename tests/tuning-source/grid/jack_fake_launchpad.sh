#!/bin/bash
# A private JACK server on the dummy driver and an emulated Launchpad X of two
# RtMidi virtual ports: the grid's JACK ports reach it byte for byte, and a
# pad pressed on it plays its key into a synth's port through the tuning source.
# Usage: jack_fake_launchpad.sh PROGRAM. Exit 77 when jackd is missing.
set -u
program="$1"
command -v jackd > /dev/null || { echo "jackd missing: skipped"; exit 77; }
server="sorvane-grid-$$"
export JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1 SORVANE_MIDI_API=jack
jackd -n "$server" --no-realtime -d dummy -r 48000 -p 256 > /dev/null 2>&1 &
jack_pid=$!
trap 'kill "$jack_pid" 2> /dev/null; wait "$jack_pid" 2> /dev/null' EXIT
# The server answers once its socket is there.
for _ in $(seq 50); do
    ls /dev/shm/jack*"$server"* > /dev/null 2>&1 && break
    ls "${TMPDIR:-/tmp}"/jack-*/"$server" > /dev/null 2>&1 && break
    sleep 0.1
done
sleep 0.5
kill -0 "$jack_pid" 2> /dev/null || { echo "FAIL: jackd did not start"; exit 1; }
"$program"
