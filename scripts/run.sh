#!/usr/bin/env bash
# Installs what is needed, builds the desktop program and starts it.
# Arguments are passed to the program (for example --minimized).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup-deps.sh
# shellcheck source=node-env.sh
source scripts/node-env.sh
tessary_node_use
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target tessary
exec build/app/tessary "$@"
