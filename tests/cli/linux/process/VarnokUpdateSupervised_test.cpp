// varnok-update as a process, with --demo: what the shell or the supervisor
// that starts it sees. A stop signal is sent at every point of a run, from
// the first moment of main on, by the program itself at that point (its
// test switch), so that no test depends on timing; the outputs are closed,
// full or gone; the program runs with no terminal and on a real one.
#include "cli/ExitCode.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{
/** What a standard stream of the child is. */
enum class Stream
{
    pipe,      // read by the test (standard input: empty, at its end)
    closed,    // not open at all
    full,      // /dev/full
    gone,      // a pipe whose reader has gone
    terminal   // the slave of a terminal 40 columns wide
};

struct Run
{
    bool exited = false;
    int code = -1;     // the exit code, when exited
    int signal = 0;    // the signal that ended it, when not
    std::string out, err, terminal;
};

struct Child
{
    std::vector<std::string> arguments;
    std::vector<std::string> environment;   // "NAME=value", added to the test's own
    Stream in = Stream::pipe, out = Stream::pipe, err = Stream::pipe;
    /** Written to the terminal once its output shows the first. */
    std::pair<std::string, std::string> answer;
};

/** Reads what is there without waiting; false at the end of it. */
bool drain (int fd, std::string& into)
{
    char buffer[4096];
    const auto n = read (fd, buffer, sizeof buffer);
    if (n > 0)
        into.append (buffer, (size_t) n);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR));
}

/** Runs the program to its end (a minute at most, then it is killed and
    the test fails): every wait is on the child's own output and end. */
Run runProgram (const Child& c)
{
    Run run;
    int outPipe[2] = { -1, -1 }, errPipe[2] = { -1, -1 }, inPipe[2] = { -1, -1 };
    int master = -1, slave = -1;
    const bool terminal = c.in == Stream::terminal || c.out == Stream::terminal || c.err == Stream::terminal;
    if (terminal)
    {
        winsize size {};
        size.ws_col = 40;
        size.ws_row = 24;
        if (openpty (&master, &slave, nullptr, nullptr, &size) != 0)
        {
            ADD_FAILURE() << "openpty: " << std::strerror (errno);
            return run;
        }
    }
    if (pipe (outPipe) != 0 || pipe (errPipe) != 0 || pipe (inPipe) != 0)
    {
        ADD_FAILURE() << "pipe: " << std::strerror (errno);
        return run;
    }

    // The test's own switches only as each case sets them; the rest (the
    // products' lock of this test, among them) as the test has it.
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp (*e, "VARNOK_DEMO_FAIL=", 17) != 0 && std::strncmp (*e, "VARNOK_UPDATE_TEST_SIGNAL=", 26) != 0)
            env.emplace_back (*e);
    env.insert (env.end(), c.environment.begin(), c.environment.end());
    std::vector<char*> envp, argv { const_cast<char*> (VARNOK_UPDATE_PROGRAM) };
    for (auto& e : env)
        envp.push_back (e.data());
    envp.push_back (nullptr);
    auto arguments = c.arguments;
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    const pid_t pid = fork();
    if (pid == 0)
    {
        // The child: only calls that are safe after fork.
        if (terminal)
        {
            setsid();
            ioctl (slave, TIOCSCTTY, 0);
        }
        const auto place = [&] (Stream s, int target, int pipeEnd)
        {
            switch (s)
            {
                case Stream::pipe:     dup2 (pipeEnd, target); break;
                case Stream::terminal: dup2 (slave, target); break;
                case Stream::full:     dup2 (open ("/dev/full", O_WRONLY), target); break;
                case Stream::gone:     dup2 (pipeEnd, target); break;
                case Stream::closed:   close (target); break;
            }
        };
        place (c.in, STDIN_FILENO, inPipe[0]);
        place (c.out, STDOUT_FILENO, outPipe[1]);
        place (c.err, STDERR_FILENO, errPipe[1]);
        for (int fd = 3; fd < 1024; ++fd)
            close (fd);
        execve (argv[0], argv.data(), envp.data());
        _exit (127);
    }

    close (inPipe[0]);
    close (inPipe[1]);   // standard input as a pipe: at its end at once
    close (outPipe[1]);
    close (errPipe[1]);
    if (slave >= 0)
        close (slave);
    // A reader that has gone: nothing reads the pipe any more.
    if (c.out == Stream::gone)
        close (outPipe[0]), outPipe[0] = -1;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes (1);
    bool answered = c.answer.first.empty();
    for (;;)
    {
        pollfd fds[3] = { { outPipe[0], POLLIN, 0 }, { errPipe[0], POLLIN, 0 }, { master, POLLIN, 0 } };
        const int open = (fds[0].fd >= 0) + (fds[1].fd >= 0) + (fds[2].fd >= 0);
        if (open == 0)
            break;
        if (std::chrono::steady_clock::now() > deadline)
        {
            kill (pid, SIGKILL);
            ADD_FAILURE() << "the program did not end within a minute";
            break;
        }
        if (poll (fds, 3, 1000) < 0 && errno != EINTR)
            break;
        std::string* into[3] = { &run.out, &run.err, &run.terminal };
        int* ends[3] = { &outPipe[0], &errPipe[0], &master };
        for (int i = 0; i < 3; ++i)
            if (fds[i].fd >= 0 && (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && ! drain (fds[i].fd, *into[i]))
            {
                close (*ends[i]);
                *ends[i] = -1;
            }
        if (! answered && run.terminal.find (c.answer.first) != std::string::npos)
        {
            answered = true;
            const auto& text = c.answer.second;
            EXPECT_EQ (write (master, text.data(), text.size()), (ssize_t) text.size());
        }
    }

    int status = 0;
    waitpid (pid, &status, 0);
    run.exited = WIFEXITED (status);
    run.code = run.exited ? WEXITSTATUS (status) : -1;
    run.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    return run;
}

std::vector<std::string> words (const char* line)
{
    std::vector<std::string> result;
    for (const auto& w : juce::StringArray::fromTokens (line, " ", ""))
        result.push_back (w.toStdString());
    return result;
}

bool contains (const std::string& text, const char* part) { return text.find (part) != std::string::npos; }

//==============================================================================
TEST (VarnokUpdateSignals, AStopSignalAtAnyPointBeforeTheWriteCancels)
{
    const struct
    {
        const char* point;
        const char* request;
        const char* product;
    } cases[] {
        // In the order a run passes them, from main's first step on. What a
        // request during the write does is the in-process tests' matter.
        { "start", "TERM", "Brisko" },
        { "initialised", "INT", "Brisko" },
        { "devices", "HUP", "Brisko" },
        { "found", "INT", "Brisko" },
        { "asked", "TERM", "Brisko" },
        { "preparing", "INT", "Brisko" },
        { "bootloader", "TERM", "Brisko" },   // the last point before the first erase
        { "checking", "INT", "Skylet" },      // the last point before the unit writes
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.request) + " at " + c.point + ", " + c.product);
        Child child;
        child.arguments = { "--demo", "update", c.product, "--yes" };
        child.environment = { std::string ("VARNOK_UPDATE_TEST_SIGNAL=") + c.request + "@" + c.point };
        const auto run = runProgram (child);

        ASSERT_TRUE (run.exited) << "ended by signal " << run.signal << "\n" << run.err;
        EXPECT_EQ (run.code, ExitCode::failed) << run.err;
        EXPECT_TRUE (contains (run.err, "cancelled")) << run.err;
        EXPECT_FALSE (contains (run.out, "Writing")) << "nothing was written:\n" << run.out;
        EXPECT_FALSE (contains (run.out, "Firmware update is now complete")) << run.out;
    }
}

//==============================================================================
TEST (VarnokUpdateStreams, ClosedFullOrGoneOutputsAndNoTerminal)
{
    const struct
    {
        const char* what;
        const char* line;
        Stream in, out, err;
        const char* environment;
        int exitCode;
        const char* errorSays;   // empty: standard error holds no "varnok-update:" line
    } cases[] {
        { "into a full disk", "info", Stream::pipe, Stream::full, Stream::pipe, "", ExitCode::failed,
          "varnok-update: cannot write to standard output: No space left on device.\n" },
        { "standard output closed", "info --json", Stream::pipe, Stream::closed, Stream::pipe, "",
          ExitCode::failed, "varnok-update: cannot write to standard output: it is closed.\n" },
        { "into a pipe nobody reads", "info", Stream::pipe, Stream::gone, Stream::pipe, "", ExitCode::done, "" },
        { "update into a full disk, nobody at the terminal", "--demo update --yes", Stream::pipe, Stream::full,
          Stream::pipe, "", ExitCode::failed,
          "varnok-update: cannot write to standard output: No space left on device.\n" },
        { "update without --yes, input from nowhere", "--demo update Brisko", Stream::pipe, Stream::pipe, Stream::pipe,
          "", ExitCode::usage, "varnok-update: nobody can answer the question; add --yes to update without asking.\n" },
        { "update without --yes, input closed", "--demo update Brisko", Stream::closed, Stream::pipe, Stream::pipe, "",
          ExitCode::usage, "varnok-update: nobody can answer the question; add --yes to update without asking.\n" },
        { "a failure with standard error closed", "--demo update Nothing --yes", Stream::pipe, Stream::pipe,
          Stream::closed, "", ExitCode::failed, "" },
        { "the demo's failure cases", "--demo update Skylet --yes", Stream::pipe, Stream::pipe, Stream::pipe,
          "VARNOK_DEMO_FAIL=unit-refuses", ExitCode::failed,
          "varnok-update: Skylet: firmware update failed: the Skylet unit 0 reported \"No capability\" and was not "
          "updated." },
        { "a failure case the demo does not know", "--demo update Nothing --yes", Stream::pipe, Stream::pipe,
          Stream::pipe, "VARNOK_DEMO_FAIL=everything", ExitCode::noProduct,
          "Demo: VARNOK_DEMO_FAIL=everything names no failure (0, vanish, old-version, no-return, unit-refuses" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Child child;
        child.arguments = words (c.line);
        child.in = c.in;
        child.out = c.out;
        child.err = c.err;
        if (c.environment[0] != 0)
            child.environment = { c.environment };
        const auto run = runProgram (child);

        ASSERT_TRUE (run.exited) << "ended by signal " << run.signal << "\n" << run.err;
        EXPECT_EQ (run.code, c.exitCode) << run.err;
        if (c.errorSays[0] != 0)
            EXPECT_TRUE (contains (run.err, c.errorSays)) << run.err;
        else
            EXPECT_FALSE (contains (run.err, "varnok-update:")) << run.err;
        EXPECT_FALSE (contains (run.out, "Writing")) << run.out;
        // The demo says which failure it shows, or that it knows none of that name.
        if (c.environment[0] != 0)
            EXPECT_TRUE (contains (run.err, (std::string ("Demo: ") + c.environment).c_str())) << run.err;
    }
}

//==============================================================================
TEST (VarnokUpdateTerminal, AsksOnTheTerminalAndFitsTheProgressLineToItsWidth)
{
    // Declined: the question and its answer on the terminal, nothing written.
    Child asked;
    asked.arguments = { "--demo", "update", "Brisko" };
    asked.in = asked.out = asked.err = Stream::terminal;
    asked.answer = { "Go on? [y/N]", "n\n" };
    auto run = runProgram (asked);
    ASSERT_TRUE (run.exited);
    EXPECT_EQ (run.code, ExitCode::failed) << run.terminal;
    EXPECT_TRUE (contains (run.terminal, "Brisko: 1.0.9 -> 1.1.0")) << run.terminal;
    EXPECT_TRUE (contains (run.terminal, "varnok-update: nothing was updated.")) << run.terminal;

    // Forty columns: every redraw of the progress line stays within them.
    Child shown;
    shown.arguments = { "--demo", "update", "Skylet", "--yes" };
    shown.environment = { "VARNOK_DEMO_FAIL=unit-refuses" };
    shown.in = shown.out = shown.err = Stream::terminal;
    run = runProgram (shown);
    ASSERT_TRUE (run.exited);
    EXPECT_EQ (run.code, ExitCode::failed) << run.terminal;
    int bars = 0;
    for (const auto& line : juce::StringArray::fromTokens (juce::String (run.terminal), "\r\n", ""))
        if (line.startsWith ("Skylet  "))
        {
            ++bars;
            EXPECT_LT (line.trimEnd().length(), 40) << "\"" << line << "\"";
        }
    EXPECT_GT (bars, 0) << run.terminal;
}
} // namespace
