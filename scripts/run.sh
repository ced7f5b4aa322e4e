#!/usr/bin/env bash
# Sets up, builds and runs the launcher on the default simulated console.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target velmorant velmorant-hdd
exec build/launcher/velmorant "$@"
