#include "platform/Console.h"
#include "platform/Interruption.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <pthread.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace
{
TEST(Interruption, RequestsAreCountedInsteadOfEndingTheProgram)
{
    platform::InterruptionWatch watch;
    ASSERT_TRUE(watch.valid());
    EXPECT_EQ(watch.count(), 0);

    // Each of these would end the program without the watch.
    for (const int sig : { SIGINT, SIGTERM, SIGHUP })
        ASSERT_EQ(raise(sig), 0);
    EXPECT_EQ(watch.count(), 3);
    EXPECT_EQ(watch.count(), 3) << "counted once";

    ASSERT_EQ(raise(SIGINT), 0);
    EXPECT_EQ(watch.count(), 4);

    // An output whose reader has gone fails the write instead of ending the program.
    ASSERT_EQ(raise(SIGPIPE), 0);
}

/** Standard input replaced by a pipe for the scope; the test holds the
    writing end. */
class PipedStandardInput
{
public:
    PipedStandardInput()
    {
        EXPECT_EQ(pipe(ends), 0);
        saved = dup(STDIN_FILENO);
        dup2(ends[0], STDIN_FILENO);
    }
    ~PipedStandardInput()
    {
        dup2(saved, STDIN_FILENO);
        close(saved);
        close(ends[0]);
        if (ends[1] >= 0)
            close(ends[1]);
    }
    void write(const std::string& text) { ASSERT_EQ(::write(ends[1], text.data(), text.size()), (ssize_t)text.size()); }
    void endInput()
    {
        close(ends[1]);
        ends[1] = -1;
    }

private:
    int ends[2] = { -1, -1 };
    int saved = -1;
};

TEST(Interruption, AnswersAreReadLineByLine)
{
    platform::InterruptionWatch watch;
    PipedStandardInput input;
    input.write("yes\nno");
    input.endInput();

    std::string line;
    EXPECT_EQ(platform::readStandardInputLine(line, &watch), platform::LineRead::line);
    EXPECT_EQ(line, "yes");
    EXPECT_EQ(platform::readStandardInputLine(line, &watch), platform::LineRead::line);
    EXPECT_EQ(line, "no");
    EXPECT_EQ(platform::readStandardInputLine(line, &watch), platform::LineRead::endOfInput);
}

TEST(Interruption, ARequestEndsTheWaitForAnAnswer)
{
    platform::InterruptionWatch watch;
    PipedStandardInput input;   // nothing comes

    const pthread_t reader = pthread_self();
    std::thread requester([reader] {
        // Aimed at the waiting thread, which is the one that takes its requests.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pthread_kill(reader, SIGINT);
    });
    std::string line;
    EXPECT_EQ(platform::readStandardInputLine(line, &watch), platform::LineRead::interrupted);
    requester.join();
    EXPECT_EQ(watch.count(), 1);
}
} // namespace
