# Sourced by scripts/test.sh. Builds every libFuzzer target with clang and
# runs each one briefly from an empty corpus: a smoke run that catches
# crashes on the obvious malformed inputs. Longer runs: run the binaries in
# build/fuzz/tests/fuzz by hand.
if [ -n "$(find tests -name "*_fuzz.cpp" -print -quit)" ]; then
    CC=clang CXX=clang++ bash scripts/build.sh build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DVARNOK_BUILD_FUZZ=ON -DVARNOK_BUILD_TESTS=OFF -DVARNOK_BUILD_BENCH=OFF \
        -DVARNOK_SANITIZE=address,undefined -DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link
    for fuzzer in build/fuzz/tests/fuzz/*_fuzz; do
        [ -x "$fuzzer" ] || continue
        echo "fuzzing $(basename "$fuzzer") for ${VARNOK_FUZZ_SECONDS:-15} s"
        ASAN_OPTIONS=detect_leaks=1 "$fuzzer" -max_total_time="${VARNOK_FUZZ_SECONDS:-15}" \
            -print_final_stats=0 2>&1 | tail -n 2
        [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "fuzzer $(basename "$fuzzer") failed"; exit 1; }
    done
fi
