#!/usr/bin/env bash
# Runs the libFuzzer targets from their corpora (tests/fuzz/corpus/<target>/,
# with tests/fuzz/dictionaries/<target>.dict where there is one).
#
#   fuzz.sh [SECONDS]        every target for SECONDS (default 600), one after
#                            the other at the lowest priority; inputs that add
#                            coverage are merged back into the corpus
#   fuzz.sh --check SECONDS  every target from its corpus, nothing merged back
#                            (the test command's short stage)
#   fuzz.sh --seed           records the virtual devices' traffic and merges
#                            it into the corpora
#
# VARNOK_FUZZ_RUNS caps the executions of each target, VARNOK_FUZZ_JOBS runs
# that many targets at once (default 1), VARNOK_FUZZ_TARGETS names a subset.
# A crash fails the run; its input is kept in build/fuzz-crashes/. Each
# target's log is in build/fuzz-logs/, its figures in the summary at the end.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

mode=long
seconds=600
case "${1:-}" in
    --check) mode=check; seconds=${2:?"--check needs SECONDS"} ;;
    --seed) mode=seed ;;
    "") ;;
    *) seconds=$1 ;;
esac

# Only what is run: the targets, and the recorder of seeds when asked for.
build_targets=varnok_fuzzers
[ "$mode" = seed ] && build_targets="varnok_fuzzers record_seeds"
CC=clang CXX=clang++ VARNOK_BUILD_TARGETS="$build_targets" bash scripts/build.sh build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVARNOK_BUILD_FUZZ=ON -DVARNOK_BUILD_TESTS=OFF -DVARNOK_BUILD_BENCH=OFF \
    -DVARNOK_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link >/dev/null

corpus_root=tests/fuzz/corpus
targets=()
for fuzzer in build/fuzz/tests/fuzz/*_fuzz; do
    [ -x "$fuzzer" ] || continue
    name=$(basename "$fuzzer")
    if [ -n "${VARNOK_FUZZ_TARGETS:-}" ] && ! grep -qw "$name" <<< "$VARNOK_FUZZ_TARGETS"; then
        continue
    fi
    targets+=("$name")
done
export ASAN_OPTIONS=detect_leaks=1

if [ "$mode" = seed ]; then
    seeds=build/fuzz-seeds
    rm -rf "$seeds"
    build/fuzz/tests/fuzz/record_seeds "$seeds"
    for name in "${targets[@]}"; do
        mkdir -p "$corpus_root/$name"
        [ -d "$seeds/$name" ] || { echo "$name: no seeds recorded"; continue; }
        before=$(find "$corpus_root/$name" -type f | wc -l)
        "build/fuzz/tests/fuzz/$name" -merge=1 "$corpus_root/$name" "$seeds/$name" >"build/fuzz-seeds/$name.log" 2>&1
        echo "$name: $(find "$seeds/$name" -type f | wc -l) seeds, corpus $before -> $(find "$corpus_root/$name" -type f | wc -l)"
    done
    exit 0
fi

work=build/fuzz-work
mkdir -p build/fuzz-logs build/fuzz-crashes
[ "$mode" = check ] && work=$(mktemp -d "$root/build/fuzz-check.XXXXXX")

# run_target NAME: fuzzes one target; its status line goes into its log's last lines.
run_target() {
    local name=$1 fuzzer="build/fuzz/tests/fuzz/$1" dict="tests/fuzz/dictionaries/$1.dict"
    local log="build/fuzz-logs/$name.log" status=0
    local args=(-max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="build/fuzz-crashes/$name-")
    [ -n "${VARNOK_FUZZ_RUNS:-}" ] && args+=(-runs="$VARNOK_FUZZ_RUNS")
    [ -f "$dict" ] && args+=(-dict="$dict")
    mkdir -p "$corpus_root/$name" "$work/$name"
    # New inputs go into the first folder, so the corpus changes only by merging.
    if [ "$mode" = check ]; then
        "$fuzzer" "${args[@]}" "$work/$name" "$corpus_root/$name" >"$log" 2>&1 || status=$?
    else
        nice -n 19 "$fuzzer" "${args[@]}" "$work/$name" "$corpus_root/$name" >"$log" 2>&1 || status=$?
    fi
    # A log without figures (a fuzzer that would not start) reads as none:
    # under pipefail a grep that finds nothing would end this function
    # before it says anything.
    local runs cov ft
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1 || true)
    cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2 || true)
    ft=$(grep -o 'ft: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2 || true)
    if [ "$status" -ne 0 ]; then
        echo "$name: FAILED (exit $status) after ${runs:-?} executions; see $log"
        grep -m 3 -e 'ERROR: ' -e 'SUMMARY: ' -e 'Test unit written' "$log" || tail -n 3 "$log"
        return 1
    fi
    local merged=""
    if [ "$mode" = long ]; then
        local before after
        before=$(find "$corpus_root/$name" -type f | wc -l)
        nice -n 19 "$fuzzer" -merge=1 "$corpus_root/$name" "$work/$name" >>"$log" 2>&1
        after=$(find "$corpus_root/$name" -type f | wc -l)
        merged=", corpus $before -> $after"
        rm -rf "${work:?}/$name"
    fi
    echo "$name: ${runs:-?} executions, cov ${cov:-?}, ft ${ft:-?}, no crash$merged"
}

failed=0
running=0
for name in "${targets[@]}"; do
    if [ "$mode" = check ]; then
        echo "fuzzing $name for $seconds s from its corpus"
    fi
    run_target "$name" &
    running=$((running + 1))
    if [ "$running" -ge "${VARNOK_FUZZ_JOBS:-1}" ]; then
        wait -n || failed=1
        running=$((running - 1))
    fi
done
while [ "$running" -gt 0 ]; do
    wait -n || failed=1
    running=$((running - 1))
done
[ "$mode" = check ] && rm -rf "$work"
if [ "$failed" -ne 0 ]; then
    echo "fuzzing found a failure" >&2
    exit 1
fi
