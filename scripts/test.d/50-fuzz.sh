# Sourced by scripts/test.sh. Builds every libFuzzer target with clang and
# runs each one briefly from its corpus (tests/fuzz/corpus/<target>/): every
# input of the corpus first, so that a crash found once stays found, then
# mutations of them. Nothing is merged back; longer runs that keep what they
# learn: scripts/fuzz.sh [SECONDS].
if [ -n "$(find tests -name "*_fuzz.cpp" -print -quit)" ]; then
    # One target per processor: each runs on one.
    VARNOK_FUZZ_JOBS="${VARNOK_FUZZ_JOBS:-$jobs}" bash scripts/fuzz.sh --check "${VARNOK_FUZZ_SECONDS:-15}" || exit 1
fi
