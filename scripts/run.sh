#!/usr/bin/env bash
# Sets up, builds and runs the launcher on the default simulated console.
# Where no display can show the window, a short tour plays unseen instead
# and says where its frames are.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$(nproc)" --target velmorant velmorant-hdd velmorant-vmc
bin=build/launcher/velmorant
[ $# -gt 0 ] && exec "$bin" "$@"
err=$(mktemp)
trap 'rm -f "$err"' EXIT
# Its errors are shown and kept, to see whether the window could not open.
set +e
{ "$bin" 2>&1 1>&3 3>&- | tee "$err" >&2; } 3>&1
rc=${PIPESTATUS[0]}
set -e
if [ "$rc" -eq 2 ] && grep -q '^velmorant: no display' "$err"; then
  echo "run.sh: there is no display here to show the window, so a short tour plays without one."
  scripts/tour.sh "$bin"
  exit 0
fi
exit "$rc"
