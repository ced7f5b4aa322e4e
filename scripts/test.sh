#!/usr/bin/env bash
# Sets up, builds and runs every test: the normal build runs all of them, the
# sanitizer build runs them again, the unit tests with leak detection on.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
jobs=$(nproc)
log=$(mktemp)
trap 'rm -f "$log"' EXIT
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest -j"$jobs" --output-on-failure --timeout 300) | tee -a "$log"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DVEL_SANITIZE=ON >/dev/null
cmake --build build-asan -j"$jobs"
# Leak detection is on for both: the unit tests end normally, so every leak
# of theirs counts; whole runs mostly end through _exit, as the console's
# programs do, where it does not look.
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest -j"$jobs" -L unit --output-on-failure --timeout 600) | tee -a "$log"
# A scenario run under the sanitizer takes a few times as long as in the
# normal build: the harness's own limits stay the same, ctest's is wider.
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest -j"$jobs" -L scenario --output-on-failure --timeout 900) | tee -a "$log"
# One line for all runs.
awk '/tests passed, [0-9]+ tests failed out of/ { failed += $4; total += $NF }
     END { printf "tests: %d passed, %d failed\n", total - failed, failed }' "$log"
