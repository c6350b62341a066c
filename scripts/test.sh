#!/usr/bin/env bash
# Sets up, builds and runs every test: the plain build, AddressSanitizer +
# UndefinedBehaviorSanitizer, ThreadSanitizer (concurrency tests) and the
# bounded libFuzzer runs. Exits non-zero when any test fails. SORVANE_JOBS
# limits parallel build and test jobs (default: all cores).
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/setup.sh || exit 1

jobs=${SORVANE_JOBS:-$(nproc)}
# How much slower than a quiet reference machine this one runs, measured once:
# the time limits of the tests (the real hosts' above all) scale with it.
SORVANE_TIME_SCALE=$(python3 scripts/time_scale.py "$jobs") || SORVANE_TIME_SCALE=1
export SORVANE_TIME_SCALE
echo "time scale: $SORVANE_TIME_SCALE"
tmp=$(mktemp -d)
log=$tmp/ctest.log
: >"$log"
status=0

# lld links the few hundred test executables in about half the time of ld.bfd.
linker=()
if command -v ld.lld >/dev/null 2>&1; then
  linker=(-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld -DCMAKE_SHARED_LINKER_FLAGS=-fuse-ld=lld
          -DCMAKE_MODULE_LINKER_FLAGS=-fuse-ld=lld)
fi

configure_build() {  # dir target cmake-args...
  local dir=$1 target=$2; shift 2
  cmake -S . -B "$dir" -G Ninja -DSORVANE_BUILD_TESTS=ON -DSORVANE_TIME_SCALE="$SORVANE_TIME_SCALE" "${linker[@]}" "$@" >/dev/null || return 1
  cmake --build "$dir" -j "$jobs" --target "$target" || return 1
}

run_ctest() {  # dir ctest-args...
  local dir=$1; shift
  echo "== ctest $dir"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@" 2>&1 | tee -a "$log"
  return "${PIPESTATUS[0]}"
}

# No stage compiles debug information (the sanitizer stage's -O1 replaces
# the Debug type's -g too): it slows compiling by about a fifth, and reports
# name their functions from the symbol tables.
# The thread-sanitizer stage compiles at -O1, the level ThreadSanitizer's own
# documentation suggests: its tests wait on their threads more than they
# compute, so the level costs them little.
opt1=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -DNDEBUG")

# The fuzzers are built in the sanitizer build (at -O1, libFuzzer's usual
# level), not in a tree of their own that compiled nearly everything a third
# time (659 CPU-seconds): every object there carries libFuzzer's edge
# counters (about 7% more compiling, 6-24% more test CPU; its comparison
# tracing everywhere had doubled it), the fuzzers' own sources all of it. Each
# fuzzer runs 15 s whatever the core count (their own times are for longer
# runs by hand): at 15 s a core it took 4 minutes on any machine.
sanitize=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O1 -DSORVANE_SANITIZE=ON
          -DSORVANE_BENCH=OFF -DSORVANE_HOST_TESTS=OFF
          -DSORVANE_SANITIZE_FUZZERS=ON -DSORVANE_FUZZ_MAX_SECONDS=15)
# clang builds every stage: the sanitizer stage with the fuzzers (about two
# thirds of GCC's time there), the thread-sanitizer stage (at -O1, 502
# CPU-seconds against GCC's 805 at -O2; its 90 tests pass since the race tests
# run a fixed amount of work) and the plain Release stage (450 CPU-seconds
# against GCC's 601 for the default target).
with_clang() { CC=clang CXX=clang++ "$@"; }
# Every test the sanitizer build holds runs there; the plain build runs only
# the rest (real hosts, allocation hooks, the long references) and builds no
# test program those don't run.
plain_all=ON
if with_clang cmake -S . -B build/asan -G Ninja -DSORVANE_BUILD_TESTS=ON -DSORVANE_TIME_SCALE="$SORVANE_TIME_SCALE" \
    "${linker[@]}" "${sanitize[@]}" >/dev/null; then
  plain_all=OFF
fi

# Each stage's build runs at low priority beside the tests of the stage
# before it: those leave processors idle while they wait on hosts, windows and
# timers, and the tests still come first whenever they want a processor.
background_build() {  # name build-command...: starts it, its output kept apart
  local name=$1; shift
  ( renice -n 10 -p "$BASHPID" >/dev/null 2>&1; "$@" ) >"$tmp/$name.build" 2>&1 &
  eval "${name}_pid=$!"
}
unnice_tree() {  # pid: it and its descendants back to normal priority
  local child
  renice -n 0 -p "$1" >/dev/null 2>&1
  for child in $(pgrep -P "$1"); do unnice_tree "$child"; done
}
finish_build() {  # name: waits for it, shows its output, fails as it failed
  local name=$1 pid
  eval "pid=\$${name}_pid"
  # The tests it ran beside are done: at low priority, other work on a
  # shared machine would starve it.
  unnice_tree "$pid"
  wait "$pid"; local rc=$?
  cat "$tmp/$name.build"
  return $rc
}

echo "== build: plain"
# The plain build is Release, the type users and packagers build. No test runs
# a benchmark, so none is built here (142 CPU-seconds of compiling saved).
if with_clang configure_build build/release all -DCMAKE_BUILD_TYPE=Release -DSORVANE_TEST_PROGRAMS_IN_ALL=$plain_all -DSORVANE_BENCH=OFF; then
  shared='^$'
  if [ "$plain_all" = OFF ]; then
    if python3 scripts/plain_only_tests.py build/release build/asan >"$tmp/plain"; then
      shared=$(head -n 1 "$tmp/plain")
      mapfile -t programs < <(tail -n +2 "$tmp/plain")
      if [ "${#programs[@]}" -gt 0 ]; then
        cmake --build build/release -j "$jobs" --target "${programs[@]}" || status=1
      fi
    else
      echo "plain build: the shared tests are unknown, so every test runs here too"
      { cmake -S . -B build/release -DSORVANE_TEST_PROGRAMS_IN_ALL=ON >/dev/null &&
        cmake --build build/release -j "$jobs"; } || status=1
    fi
  fi
  background_build asan with_clang configure_build build/asan all "${sanitize[@]}"
  run_ctest build/release -E "$shared" || status=1
else
  echo "build failed: plain"; status=1
  background_build asan with_clang configure_build build/asan all "${sanitize[@]}"
fi

echo "== build: address and undefined-behaviour sanitizers"
asan_built=true
finish_build asan || asan_built=false
background_build tsan with_clang configure_build build/tsan sorvane_tsan_tests "${opt1[@]}" -DSORVANE_TSAN=ON
if $asan_built; then
  ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions=$here/tests/lsan.supp \
    run_ctest build/asan -LE fuzz || status=1
else
  echo "build failed: sanitizers"; status=1
fi

echo "== build: thread sanitizer"
tsan_built=true
finish_build tsan || tsan_built=false
# The fuzzers link the sanitizer build's libraries: only they are built here.
background_build fuzz cmake --build build/asan -j "$jobs" --target sorvane_fuzzers
if $tsan_built; then
  TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest build/tsan -L tsan || status=1
else
  echo "build failed: thread sanitizer"; status=1
fi

echo "== build: fuzzers"
if finish_build fuzz; then
  run_ctest build/asan -L fuzz || status=1
else
  echo "build failed: fuzzers"; status=1
fi

# One closing line over every configuration.
passed=0; failed=0
while read -r p f; do passed=$((passed + p)); failed=$((failed + f)); done < <(
  sed -nE 's/^[0-9]+% tests passed, ([0-9]+) tests? failed out of ([0-9]+).*/\1 \2/p' "$log" |
  awk '{print $2 - $1, $1}')
rm -rf "$tmp"
if [ "$status" != 0 ] && [ "$failed" = 0 ]; then failed=1; fi
echo "total: $passed passed, $failed failed"
exit "$status"
