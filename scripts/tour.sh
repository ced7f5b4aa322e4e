#!/usr/bin/env bash
# Plays a short tour of a fresh starter console without a window: the main
# menu, the file browser, a file copied from the USB unit onto card 0. The
# console and the shots go into FOLDER, which must be new or empty (default:
# a new one under /tmp).
#     scripts/tour.sh VELMORANT [FOLDER]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
[ $# -ge 1 ] || { echo "usage: scripts/tour.sh VELMORANT [FOLDER]" >&2; exit 2; }
bin=$1
out=${2:-$(mktemp -d "${TMPDIR:-/tmp}/velmorant-tour.XXXXXX")}
if [ -e "$out" ] && [ -n "$(ls -A "$out")" ]; then
  echo "tour: $out is not empty; give a new or empty folder" >&2
  exit 2
fi
mkdir -p "$out/shots"
"$bin" --console "$out/console" --headless --script "$here/tour/tour.txt" --shots "$out/shots" >"$out/run.log" 2>&1 || {
  echo "tour: the run failed; its output is in $out/run.log" >&2
  exit 1
}
echo "tour: the console's frames are in $out/shots:"
for f in "$out"/shots/*.png; do echo "  $(basename "$f")"; done
echo "tour: its console is $out/console; README.TXT was copied from mass0/ to mc0/."
