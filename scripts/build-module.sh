#!/usr/bin/env bash
# Builds and installs the extension module into .venv. Warnings stay warnings
# unless HALVEX_WERROR=ON (what the tests build with).
set -euo pipefail
cd "$(dirname "$0")/.."
.venv/bin/python -m pip install -q --disable-pip-version-check --no-build-isolation \
  -Cbuild-dir=build/module -Ccmake.define.HALVEX_WERROR="${HALVEX_WERROR:-OFF}" .
