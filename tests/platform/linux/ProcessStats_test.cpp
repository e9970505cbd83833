// The process's own counts, as the soak reads them.
#include "platform/ProcessStats.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

TEST(ProcessStats, FollowsOpenFilesThreadsAndTouchedMemory)
{
    // The first thread may leave a sanitizer's own thread behind: one is
    // made before counting.
    std::thread([] {}).join();
    const auto first = platform::currentProcessStats();
    ASSERT_GT(first.openFiles, 0);
    ASSERT_GT(first.threads, 0);
    ASSERT_GT(first.residentKb, 0);

    // One file and one thread more, then both gone again. What else this
    // process runs (the libraries preloaded for the device emulation) may
    // start or end a thread of its own meanwhile, seen once in CI on a busy
    // machine: a count that follows the process shows the exact steps in
    // one of a few tries, a count that does not follow it in none.
    std::vector<std::string> failures;
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        const auto before = platform::currentProcessStats();
        // Not a /dev node: this program runs with the device emulation
        // preloaded, which keeps a socket for every such node opened.
        const int fd = ::open("/proc/self/cmdline", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        std::mutex lock;
        std::condition_variable released;
        bool done = false;
        std::thread waiting([&] {
            std::unique_lock<std::mutex> hold(lock);
            released.wait(hold, [&] { return done; });
        });
        const auto during = platform::currentProcessStats();
        {
            const std::lock_guard<std::mutex> hold(lock);
            done = true;
        }
        released.notify_one();
        waiting.join();
        ::close(fd);
        const auto after = platform::currentProcessStats();

        std::string failure;
        if (during.openFiles != before.openFiles + 1 || after.openFiles != before.openFiles)
            failure += "files " + std::to_string(before.openFiles) + ", " + std::to_string(during.openFiles) + ", "
                       + std::to_string(after.openFiles) + "; ";
        if (during.threads != before.threads + 1 || after.threads != before.threads)
            failure += "threads " + std::to_string(before.threads) + ", " + std::to_string(during.threads) + ", "
                       + std::to_string(after.threads);
        if (failure.empty())
        {
            failures.clear();
            break;
        }
        failures.push_back(failure);
    }
    EXPECT_TRUE(failures.empty()) << failures.front() << " (and " << failures.size() - 1 << " more tries)";

    // Memory touched shows in the resident size.
    const auto untouched = platform::currentProcessStats();
    std::vector<char> memory(32 << 20);
    std::memset(memory.data(), 1, memory.size());
    EXPECT_GE(platform::currentProcessStats().residentKb - untouched.residentKb, 30 << 10);
}
