#!/bin/sh
# edl-slot-replay prints both stacks and the slots after each script line, and
# refuses a bad token.
set -eu
tool="$1"
out=$("$tool" "[ e0=1 e1=2 e2=3 ]" "u" "r r")
expected="undo: S e0=0 e1=0 e2=0 E
redo: 
slots: 1 2 3 0
undo: 
redo: E e2=3 e1=2 e0=1 S
slots: 0 0 0 0
undo: S e0=0 e1=0 e2=0 E
redo: 
slots: 1 2 3 0"
if [ "$out" != "$expected" ]; then
    printf 'unexpected output:\n%s\n' "$out"
    exit 1
fi
piped=$(printf 'e3=4\nu\n' | "$tool" | tail -1)
[ "$piped" = "slots: 0 0 0 0" ] || { echo "stdin script: $piped"; exit 1; }
if "$tool" "e0=1 bogus" 2>/dev/null; then
    echo "bad token accepted"
    exit 1
fi
echo ok
