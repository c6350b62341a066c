#!/usr/bin/env bash
# tk_start_xvfb's server keeps a client that connects while the last other
# client is leaving: the server is stopped, one client goes, another connects,
# and the server then sees both at once. A server that resets when its last
# client leaves drops the new one.
# Arguments: WORK_DIR
set -uo pipefail
# shellcheck disable=SC2034  # read by the helpers
TK_PROG=xvfb_check.sh
TK_ARDOUR_DIR="${SORVANE_HOST_TOOLS_DIR:?}/ardour"
# shellcheck source=../ardour/lib/common.sh
. "$TK_ARDOUR_DIR/lib/common.sh"
command -v Xvfb >/dev/null || { echo "SKIP: no Xvfb"; exit 77; }
rm -rf -- "$1"
tk_setup_work "$1" 1
tk_start_xvfb

python3 - "$TK_XVFB_PID" <<'PY'
import os, signal, subprocess, sys
server = int(sys.argv[1])
client = ("import ctypes, sys; x = ctypes.CDLL('libX11.so.6'); x.XOpenDisplay.restype = ctypes.c_void_p\n"
          "d = x.XOpenDisplay(None); print('up' if d else 'refused', flush=True)\n"
          "sys.exit(1) if not d else sys.stdin.read()")
leaving = subprocess.Popen([sys.executable, "-c", client], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
if leaving.stdout.readline().strip() != "up":
    sys.exit("FAIL: the first client could not connect")
os.kill(server, signal.SIGSTOP)
try:
    leaving.stdin.close()
    leaving.wait()
    arriving = subprocess.Popen([sys.executable, "-c", client], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    # Its connection waits in the server's queue until the server runs again.
    try:
        arriving.wait(0.5)
    except subprocess.TimeoutExpired:
        pass
finally:
    os.kill(server, signal.SIGCONT)
try:
    answer = arriving.stdout.readline().strip()
except Exception:
    answer = ""
arriving.stdin.close()
arriving.wait(30)
if answer != "up":
    sys.exit("FAIL: a client that connected while the last one left was dropped (%s)" % (answer or "no answer"))
print("Xvfb keeps a client that connects as the last one leaves")
PY
