#!/usr/bin/env bash
# scan.sh: our bundles pass, a module the scanner rejects (it still exits 0)
# and a folder without a module fail, and bad arguments are usage errors.
# The plug-ins the scanner creates leave the caller's tuning segment alone.
# Arguments: WORK_DIR LIBRARY_DIR BUNDLE...
set -uo pipefail
scan="${SORVANE_HOST_TOOLS_DIR:?}/ardour/scan.sh"
work=$1 libdir=$2; shift 2
bundles=("$@")
status=0
fail() { echo "FAIL: $*"; status=1; }

rm -rf -- "$work"
mkdir -p "$work/fake/Rejected.vst3/Contents/x86_64-linux" "$work/fake/Empty.vst3"
echo "not a shared object" >"$work/fake/Rejected.vst3/Contents/x86_64-linux/Rejected.so"

# run NAME EXPECTED_EXIT ARGS...: runs scan.sh, keeps stdout/stderr in $work/NAME.{out,err}
run() {
  local name=$1 want=$2 rc=0; shift 2
  bash "$scan" "$@" >"$work/$name.out" 2>"$work/$name.err" || rc=$?
  if [ "$rc" != "$want" ]; then
    fail "$name: exit $rc, expected $want"; sed 's/^/    /' "$work/$name.err"
    return 1
  fi
}

# A tuning source or client made by the scanner on this segment would create it.
export SORVANE_LIBRARY_DIR=$libdir SORVANE_SHM_NAME=/sorvane-scan-check-$$
trap 'rm -f "/dev/shm$SORVANE_SHM_NAME"' EXIT
rm -f "/dev/shm$SORVANE_SHM_NAME"
if run good 0 --work "$work/good" "${bundles[@]}"; then
  n=$(grep -c '<VST3Info ' "$work/good.out")
  [ "$n" = "${#bundles[@]}" ] || fail "good: $n classes for ${#bundles[@]} bundles"
  for b in "${bundles[@]}"; do
    grep -qxF "$(dirname "$(realpath "$b")")" "$work/good/vst3_path" || fail "good: $b not remembered in vst3_path"
    mod="$(realpath "$b")/Contents/x86_64-linux/$(basename "$b" .vst3).so"
    sum=$(printf '%s' "$mod" | sha1sum | cut -d' ' -f1)
    cache="$work/good/cache/ardour7/vst/$sum.v3i"
    # The session tool ignores a cache file not strictly newer than the module.
    if [ ! -f "$cache" ] || [ "$(stat -c %Y "$cache")" -le "$(stat -c %Y "$mod")" ]; then
      fail "good: cache file for $b missing or not newer than the module"
    fi
  done
fi

if run rejected 1 --work "$work/rejected" "$work/fake/Rejected.vst3"; then
  grep -q "scan failed for" "$work/rejected.err" || fail "rejected: no 'scan failed' message"
  [ ! -s "$work/rejected.out" ] || fail "rejected: printed a cache file"
fi
if run empty 1 --work "$work/empty" "$work/fake/Empty.vst3"; then
  grep -q "no module in bundle" "$work/empty.err" || fail "empty: no 'no module in bundle' message"
fi
if run mixed 1 --work "$work/mixed" "${bundles[0]}" "$work/fake/Rejected.vst3" "$work/fake/absent.vst3"; then
  grep -q '<VST3Info ' "$work/mixed.out" || fail "mixed: the good bundle's classes are missing"
  grep -q "2 of 3 bundle(s) failed" "$work/mixed.err" || fail "mixed: no failure count"
fi

run no-bundle 2
run bad-timeout 2 --timeout soon "${bundles[0]}"
run bad-option 2 --frobnicate "${bundles[0]}"
[ ! -e "/dev/shm$SORVANE_SHM_NAME" ] || fail "the scanned plug-ins used the caller's tuning segment"

[ $status = 0 ] && echo "scan.sh ok"
exit $status
