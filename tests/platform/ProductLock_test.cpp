// The system's products' lock between two programs: this test program and a
// copy of itself started as a child, which runs one of the disabled tests
// below and nothing else. Both meet at the lock place the test main gave
// this process (the child inherits it).
#include "platform/Event.h"
#include "platform/ProductLock.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <chrono>
#include <memory>
#include <thread>

namespace
{
using Outcome = platform::ProductLockBackend::Outcome;

bool eventually(const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/** This test program again, running only the named disabled test. */
std::unique_ptr<juce::ChildProcess> startChild(const char* test)
{
    auto child = std::make_unique<juce::ChildProcess>();
    const auto self = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getFullPathName();
    juce::StringArray arguments{ self, juce::String("--gtest_filter=ProductLockChild.") + test,
                                 "--gtest_also_run_disabled_tests" };
    if (!child->start(arguments, 0))
        return nullptr;
    return child;
}

/** The child's exit code; -1 if it did not end in time. */
int exitCodeOf(juce::ChildProcess& child)
{
    if (!child.waitForProcessToFinish(60000))
        return -1;
    return static_cast<int>(child.getExitCode());
}

// Run only as the child of the tests below.
TEST(ProductLockChild, DISABLED_HoldsTheLockUntilKilled)
{
    Outcome outcome = Outcome::unavailable;
    std::string failure;
    auto hold = platform::systemProductLockBackend().take(outcome, failure);
    ASSERT_EQ(outcome, Outcome::taken) << failure;
    platform::Event never(platform::Event::Reset::manual);
    never.wait(platform::kWaitForever);
}

TEST(ProductLockChild, DISABLED_FindsTheLockHeldElsewhere)
{
    auto& lock = platform::systemProductLockBackend();
    EXPECT_TRUE(lock.heldElsewhere());
    Outcome outcome = Outcome::taken;
    std::string failure;
    EXPECT_EQ(lock.take(outcome, failure), nullptr);
    EXPECT_EQ(outcome, Outcome::heldElsewhere) << failure;
}

TEST(ProductLock, AProgramThatDiesWhileHoldingItReleasesIt)
{
    auto& lock = platform::systemProductLockBackend();
    ASSERT_FALSE(lock.heldElsewhere());

    auto holder = startChild("DISABLED_HoldsTheLockUntilKilled");
    ASSERT_NE(holder, nullptr);
    ASSERT_TRUE(eventually([&] { return lock.heldElsewhere(); })) << "the child never took the lock";

    Outcome outcome = Outcome::taken;
    std::string failure;
    EXPECT_EQ(lock.take(outcome, failure), nullptr);
    EXPECT_EQ(outcome, Outcome::heldElsewhere);

    // Killed: it releases nothing itself.
    ASSERT_TRUE(holder->kill());
    exitCodeOf(*holder);
    ASSERT_TRUE(eventually([&] { return !lock.heldElsewhere(); })) << "still held after its holder died";
    auto hold = lock.take(outcome, failure);
    EXPECT_NE(hold, nullptr);
    EXPECT_EQ(outcome, Outcome::taken) << failure;
}

TEST(ProductLock, AnotherProgramSeesItWhileAnyHoldOfThisOneLasts)
{
    auto& lock = platform::systemProductLockBackend();
    Outcome outcome = Outcome::unavailable;
    std::string failure;

    struct Step
    {
        const char* what;
        int holds;  // of this program while the child looks
        int childExit;
    };
    const Step steps[] = {
        { "one hold of two let go", 1, 0 },
        { "both let go", 0, 1 },
    };
    std::unique_ptr<platform::ProductLockHold> first = lock.take(outcome, failure);
    ASSERT_EQ(outcome, Outcome::taken) << failure;
    std::unique_ptr<platform::ProductLockHold> second = lock.take(outcome, failure);
    ASSERT_EQ(outcome, Outcome::taken) << failure;
    EXPECT_FALSE(lock.heldElsewhere()) << "this program's own hold is not another's";

    for (const auto& step : steps)
    {
        if (step.holds < 2)
            second.reset();
        if (step.holds < 1)
            first.reset();
        auto child = startChild("DISABLED_FindsTheLockHeldElsewhere");
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(exitCodeOf(*child), step.childExit) << step.what;
    }
}
} // namespace
