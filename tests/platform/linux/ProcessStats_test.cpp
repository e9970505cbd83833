// The process's own counts, as the soak reads them.
#include "platform/ProcessStats.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

TEST(ProcessStats, FollowsOpenFilesThreadsAndTouchedMemory)
{
    // The first thread may leave a sanitizer's own thread behind: one is
    // made before counting.
    std::thread([] {}).join();
    const auto before = platform::currentProcessStats();
    ASSERT_GT(before.openFiles, 0);
    ASSERT_GT(before.threads, 0);
    ASSERT_GT(before.residentKb, 0);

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
    std::vector<char> memory(32 << 20);
    std::memset(memory.data(), 1, memory.size());

    const auto during = platform::currentProcessStats();
    EXPECT_EQ(during.openFiles, before.openFiles + 1);
    EXPECT_EQ(during.threads, before.threads + 1);
    EXPECT_GE(during.residentKb - before.residentKb, 30 << 10);

    {
        const std::lock_guard<std::mutex> hold(lock);
        done = true;
    }
    released.notify_one();
    waiting.join();
    ::close(fd);
    const auto after = platform::currentProcessStats();
    EXPECT_EQ(after.openFiles, before.openFiles);
    EXPECT_EQ(after.threads, before.threads);
}
