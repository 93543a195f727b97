#!/usr/bin/env bash
# Main job: starts the bundled terminal peer and runs the demo against it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build-module.sh
exec .venv/bin/python demo/demo.py "$@"
