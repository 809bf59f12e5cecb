#!/usr/bin/env bash
# Sets up, builds and starts the desktop program; arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
exec build/bin/sorvane5 "$@"
