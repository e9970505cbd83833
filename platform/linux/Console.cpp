/*
 * Answers questions about the standard streams, fills in closed ones and reads lines from standard
 * input. The line reader sleeps in poll() on the input and, if a valid watch is given, on the
 * watch's descriptor too, so a request to stop can end a wait for typing. Requests are recognised
 * by a change in the watch's count.
 */
#include "platform/Console.h"

#include "platform/Interruption.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace platform
{
bool isTerminal(StandardStream stream)
{
    const int fd = stream == StandardStream::input ? STDIN_FILENO
                   : stream == StandardStream::output ? STDOUT_FILENO
                                                      : STDERR_FILENO;
    return isatty(fd) == 1;
}

int terminalColumns(StandardStream stream)
{
    const int fd = stream == StandardStream::input ? STDIN_FILENO
                   : stream == StandardStream::output ? STDOUT_FILENO
                                                      : STDERR_FILENO;
    winsize size = {};
    if (ioctl(fd, TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

void guardStandardStreams()
{
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd)
    {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Opened for reading only: a read finds the end at once, and a
        // write fails with EBADF, as it would on the closed descriptor.
        const int standIn = open("/dev/null", O_RDONLY);
        if (standIn >= 0 && standIn != fd)
        {
            dup2(standIn, fd);
            close(standIn);
        }
    }
}

LineRead readStandardInputLine(std::string& line, InterruptionWatch* watch)
{
    line.clear();
    const int before = watch != nullptr ? watch->count() : 0;
    bool readAny = false;

    for (;;)
    {
        pollfd fds[2] = { { STDIN_FILENO, POLLIN, 0 }, { -1, POLLIN, 0 } };
        if (watch != nullptr && watch->valid())
            fds[1].fd = static_cast<int>(watch->nativeHandle());
        const int ready = poll(fds, 2, -1);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready < 0)
            return readAny ? LineRead::line : LineRead::endOfInput;

        // Checked before the input, so a request wins over waiting bytes; line then keeps whatever
        // was read so far.
        if (watch != nullptr && watch->count() != before)
            return LineRead::interrupted;
        if (fds[0].revents == 0)
            continue;

        char c = 0;
        // One byte at a time leaves everything after the newline in the descriptor, where the next
        // poll() still sees it.
        const ssize_t n = read(STDIN_FILENO, &c, 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // A last line without a newline still counts as a line; the end is reported when nothing
        // was read before it.
        if (n <= 0)
            return readAny ? LineRead::line : LineRead::endOfInput;
        if (c == '\n')
            return LineRead::line;
        readAny = true;
        line.push_back(c);
    }
}
} // namespace platform
