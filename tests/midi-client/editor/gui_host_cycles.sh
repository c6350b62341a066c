#!/usr/bin/env bash
# sorvane-gui-host opens and closes the MIDI client's editor 50 times (a fresh
# view and window each time, the panic menu built and the port menu placed
# each time), on an X server and a JACK server of its own so that the port
# layer lists real ports: exit 0 and nothing on stderr (under ASan and LSan
# no report). Exit 77 when Xvfb or jackd is missing.
# Arguments: GUI_HOST BUNDLE
set -uo pipefail
host=$1 bundle=$2
command -v xvfb-run >/dev/null || { echo "xvfb-run missing: skipped"; exit 77; }
command -v jackd >/dev/null || { echo "jackd missing: skipped"; exit 77; }
work=$(mktemp -d)
server="sorvane-client-cycles-$$"
jack_pid=
cleanup() {
  [[ -n $jack_pid ]] && kill "$jack_pid" 2>/dev/null && wait "$jack_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
export JACK_DEFAULT_SERVER="$server" JACK_NO_AUDIO_RESERVATION=1 SORVANE_MIDI_API=jack SORVANE_SOFTWARE_FRAME=1
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DOCUMENTS_DIR="$work/home/Documents"
mkdir -p "$HOME"
# A loaded machine starts the server slower: the wait scales with it.
scale=${SORVANE_TIME_SCALE:-1}
[[ $scale =~ ^[0-9]+(\.[0-9]+)?$ ]] || scale=1
tries=$(awk -v f="$scale" 'BEGIN { printf "%d\n", 100 * (f < 1 ? 1 : f) }')
jackd -n "$server" --no-realtime -d dummy -r 48000 -p 256 >"$work/jackd.log" 2>&1 &
jack_pid=$!
for _ in $(seq "$tries"); do
  jack_lsp -s "$server" >/dev/null 2>&1 && break
  kill -0 "$jack_pid" 2>/dev/null || break
  sleep 0.1
done
jack_lsp -s "$server" >/dev/null 2>&1 || { echo "FAIL: jackd did not start"; cat "$work/jackd.log"; exit 1; }
timeout 300 xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" "$host" "$bundle" --cycles 50 \
  >"$work/out" 2>"$work/err"
status=$?
if [[ $status -ne 0 || -s $work/err ]]; then
  echo "FAIL: sorvane-gui-host --cycles 50 exited $status"
  cat "$work/err"
  exit 1
fi
echo "50 openings of the client's editor ended cleanly"
