#!/usr/bin/env bash
# Installs what is missing, builds, and runs the tests, stage by stage: the
# plain debug build and its tests, the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, then the stages in scripts/test.d/*.sh (each
# sourced in the order of its file name; its name is the file's without the
# leading number).
#
#   bash scripts/test.sh                 every stage, as CI runs it
#   bash scripts/test.sh debug asan      only these stages (in their usual order)
#   bash scripts/test.sh --list          the stages and what each runs
#
# A stage run alone builds what it needs first (the soak the sanitizer build,
# the Windows, window and benchmark stages the debug build) without running
# the tests of the stage it borrows from.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

# What each stage runs, for --list (times cold, on two cores).
describe_stage() {
    case "$1" in
        debug) echo "debug build, then every test with ctest (~10 min)" ;;
        asan) echo "every test under AddressSanitizer and UndefinedBehaviorSanitizer (~8 min)" ;;
        soak) echo "60 updates in one process under AddressSanitizer, for leaks and growth (~10 s; needs the asan build)" ;;
        tsan) echo "every test under ThreadSanitizer (~6 min)" ;;
        fuzz) echo "each libFuzzer target on its corpus, briefly (~3 min)" ;;
        bench) echo "every benchmark once as a smoke check; figures printed, not judged (~1 min; debug build)" ;;
        package) echo "the Debian package built, checked, installed and removed (~5 min)" ;;
        windows) echo "the Windows program and tests cross-built and run under Wine (~8 min; debug build)" ;;
        window) echo "the real window on fresh X servers, a keyboard-only update, twice the scale; Linux, and Wine when 'windows' runs too (~3 min; debug build)" ;;
        *) echo "(scripts/test.d/*-$1.sh)" ;;
    esac
}
stage_list=("debug:$(describe_stage debug)" "asan:$(describe_stage asan)")
for extra in scripts/test.d/*.sh; do
    [ -e "$extra" ] || continue
    name=$(basename "$extra" .sh)
    name=${name#[0-9][0-9]-}
    stage_list+=("$name:$(describe_stage "$name")")
done

stage_names=()
for entry in "${stage_list[@]}"; do stage_names+=("${entry%%:*}"); done

if [ "${1:-}" = "--list" ]; then
    for entry in "${stage_list[@]}"; do printf '%-10s %s\n' "${entry%%:*}" "${entry#*:}"; done
    exit 0
fi

selected=()
for wanted in "$@"; do
    known=0
    for name in "${stage_names[@]}"; do [ "$name" = "$wanted" ] && known=1; done
    if [ "$known" -eq 0 ]; then
        echo "test.sh: no stage named '$wanted' (bash scripts/test.sh --list)" >&2
        exit 64
    fi
    selected+=("$wanted")
done
[ ${#selected[@]} -eq 0 ] && selected=("${stage_names[@]}")
wants() {
    local s
    for s in "${selected[@]}"; do [ "$s" = "$1" ] && return 0; done
    return 1
}
export VARNOK_TEST_STAGES="${selected[*]}"

bash scripts/install-deps.sh

jobs=$(nproc)
export CTEST_OUTPUT_ON_FAILURE=1
# Tests that leave files behind (emulated device trees) put them here.
export TMPDIR="$root/build/tmp"
mkdir -p "$TMPDIR"

stage() { printf '\n==== %s ====\n' "$*"; }

if wants debug || wants windows || wants window || wants bench; then
    stage "debug build"
    bash scripts/build.sh build/debug -DCMAKE_BUILD_TYPE=Debug
fi
if wants debug; then
    stage "debug tests"
    ctest --test-dir build/debug -j "$jobs" 2>&1 | tee build/debug-ctest.log
    [ "${PIPESTATUS[0]}" -eq 0 ] || exit 1
fi

# The sanitizer builds (this one and test.d/40-tsan.sh's) and the Windows
# test build compile in unity batches: eight files to one compile, so the
# JUCE and GoogleTest headers are read once per batch, which more than halves
# their time. The debug build compiles each file alone, so that a file that
# leans on another's includes still fails the command.
if wants asan || wants soak; then
    stage "address and undefined-behaviour sanitizer build"
    # The soak alone needs only its own program of this build.
    asan_targets=""
    wants asan || asan_targets="varnok-soak"
    VARNOK_BUILD_TARGETS="$asan_targets" \
    bash scripts/build.sh build/asan -DCMAKE_BUILD_TYPE=Debug -DVARNOK_SANITIZE=address,undefined \
        -DVARNOK_BUILD_BENCH=OFF -DCMAKE_UNITY_BUILD=ON
fi
if wants asan; then
    stage "address and undefined-behaviour sanitizer tests"
    ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0:abort_on_error=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir build/asan -j "$jobs"
fi

for extra in scripts/test.d/*.sh; do
    [ -e "$extra" ] || continue
    name=$(basename "$extra" .sh)
    name=${name#[0-9][0-9]-}
    wants "$name" || continue
    stage "$name"
    # shellcheck source=/dev/null
    source "$extra"
done

# The count of the main run, last, for whoever reads only the end. Every
# stage above must have passed to get here.
stage "summary"
echo "stages: ${selected[*]}"
if wants debug; then
    total=$(sed -n 's/.*tests failed out of \([0-9]*\).*/\1/p' build/debug-ctest.log | tail -n 1)
    failed=$(sed -n 's/.* \([0-9]*\) tests failed out of .*/\1/p' build/debug-ctest.log | tail -n 1)
    skipped=$(grep -c '(Skipped)' build/debug-ctest.log || true)
    echo "tests: $(( total - failed - skipped )) passed, $failed failed, $skipped skipped"
fi
