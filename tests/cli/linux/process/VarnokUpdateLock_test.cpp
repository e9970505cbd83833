// varnok-update --demo as a process beside another holder of the products'
// lock: refused while this test holds it, going on once it is let go within
// --wait, and as the holder itself, seen by this test and let go by the
// system when it is killed. Both meet at the lock place the test main gave
// this process, which the program inherits.
#include "cli/ExitCode.h"
#include "platform/ProductLock.h"
#include "support/TestSystem.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <chrono>
#include <thread>

namespace lockprocess
{
using Outcome = platform::ProductLockBackend::Outcome;
const juce::String anotherProgram = "varnok-update: Another program is updating a Varnok product on this computer.\n";

bool eventually (const std::function<bool()>& condition)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return true;
}

/** varnok-update with these arguments, its output and errors together. */
std::unique_ptr<juce::ChildProcess> start (const juce::String& arguments)
{
    auto child = std::make_unique<juce::ChildProcess>();
    auto words = juce::StringArray::fromTokens (arguments, " ", "");
    words.insert (0, VARNOK_UPDATE_PROGRAM);
    if (! child->start (words, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return nullptr;
    return child;
}

struct Ended
{
    int code = -1;
    juce::String text;
};

/** Reads the child to its end (a minute at most). */
Ended finish (juce::ChildProcess& child, juce::String already = {})
{
    Ended ended;
    ended.text = already + child.readAllProcessOutput();
    if (child.waitForProcessToFinish (60000))
        ended.code = (int) child.getExitCode();
    return ended;
}

/** Reads until the text appears or the child ends; what was read. One
    byte at a time: the child's output is read through a stdio stream,
    which would wait for a larger request to fill. */
juce::String readUntil (juce::ChildProcess& child, const juce::String& text)
{
    std::string read;
    char byte = 0;
    while (! juce::String (read).contains (text) && child.readProcessOutput (&byte, 1) == 1)
        read += byte;
    return juce::String (read);
}

TEST (VarnokUpdateLock, WhileThisTestHoldsTheLockTheDemoIsRefusedOrWaitsAndGoesOnOnceItIsLetGo)
{
    auto& lock = platform::systemProductLockBackend();
    Outcome outcome = Outcome::unavailable;
    std::string failure;
    auto hold = lock.take (outcome, failure);
    ASSERT_EQ (outcome, Outcome::taken) << failure;

    for (const char* arguments : { "--demo update Brisko --yes", "--demo update --yes --json", "--demo list" })
    {
        SCOPED_TRACE (arguments);
        auto child = start (arguments);
        ASSERT_NE (child, nullptr);
        const auto ended = finish (*child);
        EXPECT_EQ (ended.code, ExitCode::failed) << ended.text;
        EXPECT_TRUE (ended.text.contains (anotherProgram)) << ended.text;
        EXPECT_FALSE (ended.text.contains ("Firmware update is now complete")) << ended.text;
    }

    // Waiting: let go once the program says that it waits. The run is then
    // stopped as soon as it has found its product, which shows that it went
    // on past the wait (and spares the test the demo's real-time write).
    testsupport::setEnvironment ("VARNOK_UPDATE_TEST_SIGNAL", "INT@found");
    auto waiting = start ("--demo update Brisko --yes --wait 60");
    testsupport::setEnvironment ("VARNOK_UPDATE_TEST_SIGNAL", nullptr);
    ASSERT_NE (waiting, nullptr);
    const auto told = readUntil (*waiting, "for it to finish.\n");
    ASSERT_TRUE (told.contains ("Another program is updating a Varnok product on this computer. Waiting up to 60 s "
                                "for it to finish."))
        << told;
    hold.reset();
    const auto ended = finish (*waiting, told);
    EXPECT_EQ (ended.code, ExitCode::failed) << ended.text;
    EXPECT_TRUE (ended.text.contains ("varnok-update: cancelled; nothing was written.")) << ended.text;
    EXPECT_FALSE (ended.text.contains (anotherProgram)) << ended.text;
}

TEST (VarnokUpdateLock, TheDemoHoldsTheLockWhileItUpdatesAndItsDeathLetsItGo)
{
    auto& lock = platform::systemProductLockBackend();
    ASSERT_FALSE (lock.heldElsewhere());

    // Every virtual product, one after the other, at real pace: minutes.
    auto holder = start ("--demo update --yes");
    ASSERT_NE (holder, nullptr);
    ASSERT_TRUE (eventually ([&] { return lock.heldElsewhere() || ! holder->isRunning(); })
                 && holder->isRunning())
        << "the demo's update never took the lock: " << holder->readAllProcessOutput();

    Outcome outcome = Outcome::taken;
    std::string failure;
    EXPECT_EQ (lock.take (outcome, failure), nullptr);
    EXPECT_EQ (outcome, Outcome::heldElsewhere);

    // Killed: it lets go of nothing itself; the system does.
    ASSERT_TRUE (holder->kill());
    holder->waitForProcessToFinish (60000);
    ASSERT_TRUE (eventually ([&] { return ! lock.heldElsewhere(); })) << "still held after its holder died";
    auto hold = lock.take (outcome, failure);
    EXPECT_NE (hold, nullptr);
    EXPECT_EQ (outcome, Outcome::taken) << failure;
}
} // namespace lockprocess
