#!/usr/bin/env bash
# Cross-compiles the interpreter-free core for 64-bit Windows, with an include
# directory that holds only the asio headers.
set -euo pipefail
cd "$(dirname "$0")/.."
inc=build/mingw-asio-include
rm -rf "$inc"; mkdir -p "$inc"
cp -r /usr/include/asio /usr/include/asio.hpp "$inc"/
cmake -S . -B build/mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DHALVEX_CORE_ONLY=ON \
  -DHALVEX_MODULE=OFF -DASIO_INCLUDE_DIR="$PWD/$inc" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/mingw -j"$(nproc)"
