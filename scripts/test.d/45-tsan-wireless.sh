# Sourced by scripts/test.sh, after the ThreadSanitizer stage of the radio
# transport (which configures build/tsan). The wireless device manager, its
# device thread and whole updates through them, once more with
# ThreadSanitizer: the hooks run on the device thread and the message thread,
# and the event hand-over crosses between them.
CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}" CCACHE_NOHASHDIR=1 \
    cmake -S "$root" -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARNOK_SANITIZE=thread \
    -DVARNOK_BUILD_BENCH=OFF > /dev/null
CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}" CCACHE_NOHASHDIR=1 \
    cmake --build build/tsan --target test_wireless
echo "thread sanitizer: test_wireless"
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" build/tsan/tests/test_wireless --gtest_brief=1
