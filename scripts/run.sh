#!/usr/bin/env bash
# Sets up (only what building and running need), builds and starts the desktop program;
# arguments go to the program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh run
exec build/bin/sorvane5 "$@"
