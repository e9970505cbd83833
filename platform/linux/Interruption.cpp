#include "platform/Interruption.h"

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace platform
{
namespace
{
sigset_t requestSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // The terminal or the remote session went away: as dangerous in the
    // middle of a flash as a Ctrl-C.
    sigaddset(&set, SIGHUP);
    return set;
}

struct sigaction previousPipeAction;
} // namespace

InterruptionWatch::InterruptionWatch()
{
    // Blocked signals wait to be read from the descriptor, in whichever
    // thread they were meant for; threads started later inherit the block,
    // so no system call anywhere is cut short by one.
    const sigset_t set = requestSignals();
    if (pthread_sigmask(SIG_BLOCK, &set, nullptr) != 0)
        return;
    int descriptor = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    // A program started with a standard stream closed would otherwise find
    // the descriptor in that stream's place, and write its output into it.
    if (descriptor >= 0 && descriptor <= STDERR_FILENO)
    {
        const int moved = fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(descriptor);
        descriptor = moved;
    }
    if (descriptor < 0)
    {
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        return;
    }
    handle = descriptor;

    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &previousPipeAction);
}

InterruptionWatch::~InterruptionWatch()
{
    if (!valid())
        return;
    // Requests that are still waiting are taken here: unblocked, they would
    // end the process on the spot.
    count();
    close(static_cast<int>(handle));
    const sigset_t set = requestSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    sigaction(SIGPIPE, &previousPipeAction, nullptr);
}

int InterruptionWatch::count()
{
    if (!valid())
        return received;
    signalfd_siginfo info;
    while (read(static_cast<int>(handle), &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        ++received;
    return received;
}

void requestInterruption(InterruptionRequest request)
{
    const int signal = request == InterruptionRequest::interrupt   ? SIGINT
                       : request == InterruptionRequest::terminate ? SIGTERM
                                                                   : SIGHUP;
    // To the process, not to the calling thread: as a supervisor's would.
    kill(getpid(), signal);
}
} // namespace platform
