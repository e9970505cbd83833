#include "platform/Interruption.h"

#include "platform/windows/Win32.h"

#include <atomic>

namespace platform
{
namespace
{
std::atomic<int> requests{ 0 };
std::atomic<HANDLE> requestSignal{ nullptr };

/** Runs on a thread of its own that the system starts for each request. */
BOOL WINAPI onRequest(DWORD kind)
{
    switch (kind)
    {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:     // the console window is being closed
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        requests.fetch_add(1);
        if (HANDLE signal = requestSignal.load())
            ::SetEvent(signal);
        // Taken: the process is not ended for it. (For a closing console
        // the system ends the process anyway once this returns.)
        return TRUE;
    default:
        return FALSE;
    }
}
} // namespace

InterruptionWatch::InterruptionWatch()
{
    HANDLE signal = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (signal == nullptr)
        return;
    requests.store(0);
    requestSignal.store(signal);
    if (!::SetConsoleCtrlHandler(&onRequest, TRUE))
    {
        requestSignal.store(nullptr);
        ::CloseHandle(signal);
        return;
    }
    handle = reinterpret_cast<std::intptr_t>(signal);
}

InterruptionWatch::~InterruptionWatch()
{
    if (!valid())
        return;
    ::SetConsoleCtrlHandler(&onRequest, FALSE);
    HANDLE signal = requestSignal.exchange(nullptr);
    ::CloseHandle(signal);
}

int InterruptionWatch::count()
{
    if (!valid())
        return received;
    // The signal is reset before the count is read: a request that comes in
    // between sets it again, so none is lost to a wait.
    ::ResetEvent(reinterpret_cast<HANDLE>(handle));
    received = requests.load();
    return received;
}

void requestInterruption(InterruptionRequest request)
{
    // What the system does for each: it calls the handler on a thread of
    // its own. With no watch there is no handler, and the request ends the
    // process as the system's would.
    const DWORD kind = request == InterruptionRequest::interrupt   ? CTRL_C_EVENT
                       : request == InterruptionRequest::terminate ? CTRL_BREAK_EVENT
                                                                   : CTRL_CLOSE_EVENT;
    if (requestSignal.load() == nullptr)
        ::ExitProcess(STATUS_CONTROL_C_EXIT);
    onRequest(kind);
}
} // namespace platform
