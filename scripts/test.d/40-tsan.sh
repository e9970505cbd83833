# Sourced by scripts/test.sh. Every test once more with ThreadSanitizer: the
# wired device thread and its stop, the radio transport's reader, writer and
# detection threads and its event ring, the wireless device thread and its
# hand-over to the message thread, whole updates through both managers, the
# virtual devices' own threads, the platform layer under them, and JUCE's
# timer thread under the pages and animations. Four programs start no thread
# today (test_resources, test_rtx_fwu, test_rtx_gf, test_ui_catalogue); they
# run too, so that none is left out once it does.
#
# Each test runs in a process of its own, as in the main run: the programs'
# tests share the singletons of the program, which some tests end.
CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}" CCACHE_NOHASHDIR=1 \
    cmake -S "$root" -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVARNOK_SANITIZE=thread \
    -DVARNOK_BUILD_BENCH=OFF -DCMAKE_UNITY_BUILD=ON > /dev/null
mapfile -t tsan_targets < <(cmake --build build/tsan --target help | sed -n 's/^\(test_[a-z_]*\): .*/\1/p' | sort -u)
if [ "${#tsan_targets[@]}" -eq 0 ]; then
    echo "thread sanitizer: no test programs found" >&2
    exit 1
fi
echo "thread sanitizer: ${tsan_targets[*]}"
# Everything, not only those: some tests run the programs themselves
# (varnok-update, the window program's --version).
CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(dirname "$root")}" CCACHE_NOHASHDIR=1 \
    cmake --build build/tsan
# The device emulation's own worker thread races with its creator inside
# umockdev and GLib; that is not ours to judge. The command-line program's
# process test adds an emulated device from a thread of its own while the
# test starts the program: only test code and the emulation run in that
# process (the program under test runs, instrumented too, in its own).
#
# libudev grows its hash tables with a fresh random key written into one
# static buffer, whatever the context; two threads with contexts of their
# own (the monitor's and the caller's) can then write it at once. Only the
# random bytes are at stake, and only that write is let through.
cat > build/tsan/tsan.supp <<'SUPP'
race:getrandom
race:libumockdev.so
race:libumockdev-preload.so
race:libglib-2.0.so
race:VarnokUpdateProcess_test.cpp
SUPP
# A report ends its test with a failure.
TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$root/build/tsan/tsan.supp" TZ=UTC \
    ctest --test-dir build/tsan -j "$jobs" --timeout 600 || exit 1
