#!/usr/bin/env bash
# Every test: C++ unit tests (plain, under ASan+UBSan and under TSan), the Windows cross
# build of the core, the fuzz run, then the module tests against the peer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
JOBS=$(nproc)

step() { printf '\n==== %s\n' "$*"; }

step "C++ unit tests"
cmake -S . -B build/tests -DHALVEX_MODULE=OFF -DHALVEX_TESTS=ON -DHALVEX_WERROR=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/tests -j"$JOBS"
ctest --test-dir build/tests --output-on-failure -j"$JOBS"

step "C++ unit tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/asan -DHALVEX_MODULE=OFF -DHALVEX_TESTS=ON -DHALVEX_SANITIZE=ON -DHALVEX_WERROR=ON \
  -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build/asan -j"$JOBS"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir build/asan --output-on-failure -j"$JOBS"

# The whole test program in one process, in a shuffled order and twice over:
# a task of one test's runtime that outlives the test, or state one test
# leaves for the next, shows up here as a race or a failure.
step "C++ unit tests under ThreadSanitizer (shuffled, repeated)"
cmake -S . -B build/tsan -DHALVEX_MODULE=OFF -DHALVEX_TESTS=ON -DHALVEX_SANITIZE_THREAD=ON -DHALVEX_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/tsan -j"$JOBS"
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
  build/tsan/halvex_tests --gtest_shuffle --gtest_repeat=2 --gtest_brief=1

step "Windows: the core and its C++ unit tests cross-built (mingw-w64) and run under wine64"
bash scripts/mingw-check.sh

if ls tests/fuzz/*.cpp >/dev/null 2>&1; then
  step "Fuzzing the reply readers"
  bash scripts/fuzz.sh "${FUZZ_SECONDS:-60}"
fi

step "Python module tests"
HALVEX_WERROR=ON bash scripts/build-module.sh
.venv/bin/python -m pytest -q tests/py

# The module's own build under the sanitizers, found ahead of the installed
# one through PYTHONPATH. The interpreter is not instrumented, so the runtime
# is preloaded, and the C++ library with it (the sanitizer finds the library's
# exception entry only when it is loaded at start); Python's allocations go
# through malloc so that the sanitizer sees every object; leak detection is
# off, since the interpreter keeps much of what it allocates until exit.
step "Python module tests under AddressSanitizer + UndefinedBehaviorSanitizer"
cmake -S . -B build/asan-module -DHALVEX_MODULE=ON -DHALVEX_SANITIZE=ON -DHALVEX_WERROR=ON \
  -DCMAKE_BUILD_TYPE=Debug -DPython_EXECUTABLE="$PWD/.venv/bin/python" >/dev/null
cmake --build build/asan-module -j"$JOBS"
LD_PRELOAD="$(g++ -print-file-name=libasan.so):$(g++ -print-file-name=libstdc++.so)" PYTHONMALLOC=malloc PYTHONPATH="$PWD/build/asan-module" \
  HALVEX_TESTS_BIN="$PWD/build/asan/halvex_tests" \
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  .venv/bin/python -m pytest -q tests/py
