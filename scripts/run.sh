#!/usr/bin/env bash
# Installs what is needed, builds the desktop program and starts it.
# Arguments are passed to the program (for example --minimized).
set -euo pipefail
cd "$(dirname "$0")/.."

echo "==> 1/3: installing the system packages and the Node.js the build needs (only what is missing)"
bash scripts/setup-deps.sh
# shellcheck source=node-env.sh
source scripts/node-env.sh
tessary_node_use
# shellcheck source=build-options.sh
source scripts/build-options.sh
echo "==> 2/3: building the program into build/ (the first time takes some minutes; later ones only what changed)"
cmake -S . -B build -G Ninja "${tessary_release_options[@]}" >/dev/null
cmake --build build --target tessary
echo "==> 3/3: starting the program"
exec build/app/launch-tessary "$@"
