#!/usr/bin/env bash
# Builds the libFuzzer targets with clang under ASan+UBSan and runs each for a
# bounded time over its seed corpus; any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-60}
CXX=clang++-14 cmake -S . -B build/fuzz -DHALVEX_MODULE=OFF -DHALVEX_FUZZ=ON -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_COMPILER=clang++-14 >/dev/null
cmake --build build/fuzz -j"$(nproc)"
for src in tests/fuzz/*.cpp; do
  name=$(basename "$src" .cpp)
  corpus=build/fuzz/corpus-$name
  rm -rf "$corpus"; mkdir -p "$corpus"
  [ -d "tests/fuzz/corpus/$name" ] && cp tests/fuzz/corpus/"$name"/* "$corpus"/ 2>/dev/null || true
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=halt_on_error=1 \
    build/fuzz/"$name" -max_total_time="$secs" -max_len=4096 -print_final_stats=1 "$corpus"
done
