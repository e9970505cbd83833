# Sourced by scripts/test.sh, after the sanitizer runs (it uses build/asan).
# A short soak under AddressSanitizer and its leak check: 50 wired and 10
# wireless updates in one process, through the device managers and the
# threads the pages use. It fails when an update ends otherwise than the
# virtual device's behaviour calls for, or when file descriptors, threads or
# live objects grow after the warm-up. The long run: docs/RELIABILITY.md.
soak="build/asan/tools/soak/varnok-soak"
if [ ! -x "$soak" ]; then
    echo "soak: $soak is missing" >&2
    exit 1
fi
soak_status=0
ASAN_OPTIONS=detect_leaks=1:verify_asan_link_order=0:abort_on_error=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    "$soak" --wired 50 --wireless 10 --every 10 --warm-up 20 >build/soak-short.log 2>&1 || soak_status=$?
cat build/soak-short.log
if [ "$soak_status" -ne 0 ] || grep -q -e "JUCE Assertion failure" -e "Leaked objects detected" build/soak-short.log; then
    echo "soak failed" >&2
    exit 1
fi
