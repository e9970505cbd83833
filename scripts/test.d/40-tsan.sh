# Sourced by scripts/test.sh. The threads of the radio transport (report I/O,
# detection, the event ring), the wired device thread and its stop, and the
# platform layer under them, once more with ThreadSanitizer. Only the test
# programs of those rooms are built.
tsan_targets=(test_rtx_hid test_rtx_hid_linux test_usb test_platform test_platform_simulated test_platform_linux)
CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}" CCACHE_NOHASHDIR=1 \
    cmake -S "$root" -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARNOK_SANITIZE=thread \
    -DVARNOK_BUILD_BENCH=OFF > /dev/null
available=$(cmake --build build/tsan --target help)
present=()
for t in "${tsan_targets[@]}"; do
    grep -q "^$t:" <<< "$available" && present+=("$t")
done
CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}" CCACHE_NOHASHDIR=1 \
    cmake --build build/tsan --target "${present[@]}"
# The device emulation's own worker thread races with its creator inside
# umockdev and GLib; that is not ours to judge.
cat > build/tsan/tsan.supp <<'SUPP'
race:libumockdev.so
race:libumockdev-preload.so
race:libglib-2.0.so
SUPP
# Each program runs whole, so that the sanitizer sees every test's threads;
# a report fails the program.
for t in "${present[@]}"; do
    echo "thread sanitizer: $t"
    TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/build/tsan/tsan.supp" TZ=UTC \
        "build/tsan/tests/$t" --gtest_brief=1
done
