# Sourced by scripts/test.sh. Every benchmark program of the debug build runs
# once, as a smoke check that none has rotted: a benchmark that reports an
# error, or a program that fails, fails the stage. With VARNOK_BENCH_SMOKE set
# the benchmarks shorten their own measuring windows (bench/BenchSmoke.h),
# and the rest run for a twentieth of a second. The figures are printed,
# never judged: a debug build on a shared machine says nothing about speed.
bench_failures=0
bench_dir=build/debug/bench
if [ ! -d "$bench_dir" ] || [ -z "$(ls "$bench_dir"/*_bench 2>/dev/null)" ]; then
    echo "bench stage: no benchmark programs in $bench_dir" >&2
    exit 1
fi
for bench_program in "$bench_dir"/*_bench; do
    bench_name=$(basename "$bench_program")
    bench_log="build/bench-$bench_name.log"
    bench_status=0
    bench_started=$SECONDS
    # The window benchmarks need a display: a virtual one of their own.
    if [[ "$bench_name" == window_* ]]; then
        VARNOK_BENCH_SMOKE=1 xvfb-run -a -s "-screen 0 1280x800x24" "$bench_program" --benchmark_min_time=0.05 \
            >"$bench_log" 2>&1 || bench_status=$?
    else
        VARNOK_BENCH_SMOKE=1 "$bench_program" --benchmark_min_time=0.05 >"$bench_log" 2>&1 || bench_status=$?
    fi
    # Without a window manager, JUCE's X error handler prints every harmless
    # BadAtom it meets; the log keeps them.
    grep -v "X returned BadAtom" "$bench_log" || true
    if [ "$bench_status" -ne 0 ] || grep -q "ERROR OCCURRED" "$bench_log" \
        || grep -q -e "JUCE Assertion failure" -e "Leaked objects detected" "$bench_log"; then
        echo "bench stage: $bench_name failed (status $bench_status, log $bench_log)" >&2
        bench_failures=$(( bench_failures + 1 ))
    fi
    echo "bench stage: $bench_name took $(( SECONDS - bench_started )) s"
done
if [ "$bench_failures" -ne 0 ]; then
    echo "bench stage: $bench_failures benchmark programs failed" >&2
    exit 1
fi
