#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: once in a plain debug
# build, once more with AddressSanitizer and UndefinedBehaviorSanitizer, and
# the concurrency tests under ThreadSanitizer. Extra stages are in
# scripts/test.d/*.sh (each sourced after the sanitizer runs).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
bash scripts/install-deps.sh

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
# Tests that leave files behind (emulated device trees) put them here.
export TMPDIR="$root/build/tmp"
mkdir -p "$TMPDIR"

stage() { printf '\n==== %s ====\n' "$*"; }

stage "debug build"
bash scripts/build.sh build/debug -DCMAKE_BUILD_TYPE=Debug
stage "debug tests"
ctest --test-dir build/debug -j "$jobs" 2>&1 | tee build/debug-ctest.log
[ "${PIPESTATUS[0]}" -eq 0 ] || exit 1

# The sanitizer builds (this one and test.d/40-tsan.sh's) and the Windows
# test build compile in unity batches: eight files to one compile, so the
# JUCE and GoogleTest headers are read once per batch, which more than halves
# their time. The debug build compiles each file alone, so that a file that
# leans on another's includes still fails the command.
stage "address and undefined-behaviour sanitizer build"
bash scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DVARNOK_SANITIZE=address,undefined \
    -DVARNOK_BUILD_BENCH=OFF -DCMAKE_UNITY_BUILD=ON
stage "address and undefined-behaviour sanitizer tests"
ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0:abort_on_error=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build/asan -j "$jobs"

for extra in scripts/test.d/*.sh; do
    [ -e "$extra" ] || continue
    stage "$(basename "$extra" .sh)"
    # shellcheck source=/dev/null
    source "$extra"
done

# The count of the main run, last, for whoever reads only the end. Every
# stage above must have passed to get here.
stage "summary"
total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' build/debug-ctest.log | tail -n 1)
failed=$(sed -n 's/.* \([0-9]*\) tests failed out of .*/\1/p' build/debug-ctest.log | tail -n 1)
skipped=$(grep -c '(Skipped)' build/debug-ctest.log || true)
echo "tests: $(( total - failed - skipped )) passed, $failed failed, $skipped skipped"
