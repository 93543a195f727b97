#!/usr/bin/env bash
# Cross-compiles the interpreter-free core and its C++ unit tests for 64-bit
# Windows (with an include directory that holds only the asio headers), then
# runs the tests as one Windows program under wine64. Each run has a wine
# prefix, and so a wineserver, of its own, removed afterwards: the named pipes
# the tests serve under the terminal's real names never meet another run's.
set -euo pipefail
cd "$(dirname "$0")/.."
inc=build/mingw-asio-include
rm -rf "$inc"; mkdir -p "$inc"
cp -a /usr/include/asio /usr/include/asio.hpp "$inc"/  # -a: unchanged times, no needless rebuild
cmake -S . -B build/mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DHALVEX_CORE_ONLY=OFF -DHALVEX_MODULE=OFF -DHALVEX_TESTS=ON -DCMAKE_EXE_LINKER_FLAGS=-static \
  -DHALVEX_GTEST_SOURCE=/usr/src/googletest -DASIO_INCLUDE_DIR="$PWD/$inc" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/mingw -j"$(nproc)"

# Debian's wine64 keeps its loader out of PATH.
wine=$(dpkg -L wine64 | grep -m1 '/wine64$')
wineserver=$(dpkg -L wine64 libwine 2>/dev/null | grep -m1 '/wineserver64$' || true)
prefix=$(mktemp -d /tmp/halvex-wine-XXXXXX)
cleanup() {
  [ -n "$wineserver" ] && "$wineserver" -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
export WINEPREFIX="$prefix" WINEDEBUG=-all
# The first start fills the new prefix (several seconds, and notes of its own).
"$wine" wineboot --init >/dev/null 2>&1
# A Windows program that crashes can still leave wine with status 0: the
# results file, written only when every test has run, tells.
results=build/mingw/results.xml
rm -f "$results"
"$wine" build/mingw/halvex_tests.exe --gtest_brief=1 --gtest_output="xml:$results" "$@"
if [ ! -s "$results" ]; then
  echo "the Windows test program ended before its last test" >&2
  exit 1
fi
