// The sleep inhibitor on Windows: the thread's execution state keeps the
// system from sleeping for as long as it is set. The window program's main
// window also tells the system why it blocks shutdown, and refuses the end
// of the session, which is what makes Windows show that reason to a person
// who shuts down or logs off meanwhile.
#include "platform/SleepInhibitor.h"
#include "platform/windows/Win32.h"

#include <commctrl.h>

#include <mutex>

namespace platform
{
namespace
{
constexpr UINT_PTR kSubclassId = 0x564E4B53;  // our own mark among the window's subclasses

LRESULT CALLBACK refuseSessionEnd(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    if (message == WM_QUERYENDSESSION)
        return FALSE;
    return ::DefSubclassProc(window, message, wParam, lParam);
}

// The execution state and the window's block are set up with the first
// inhibition of the program and taken back with the last: one window has one
// reason and one subclass of ours.
struct Held
{
    std::mutex lock;
    int inhibitions = 0;
    HWND window = nullptr;
    bool reasonGiven = false;
    bool subclassed = false;
};
Held held;

class ExecutionStateInhibition final : public SleepInhibition
{
public:
    ~ExecutionStateInhibition() override
    {
        std::lock_guard<std::mutex> guard(held.lock);
        if (--held.inhibitions > 0)
            return;
        if (held.subclassed)
            ::RemoveWindowSubclass(held.window, &refuseSessionEnd, kSubclassId);
        if (held.reasonGiven)
            ::ShutdownBlockReasonDestroy(held.window);
        held.window = nullptr;
        held.reasonGiven = held.subclassed = false;
        ::SetThreadExecutionState(ES_CONTINUOUS);
    }
};

class ExecutionStateInhibitorBackend final : public SleepInhibitorBackend
{
public:
    std::unique_ptr<SleepInhibition> inhibit(const std::string&, const std::string& why, std::string& failure) override
    {
        std::lock_guard<std::mutex> guard(held.lock);
        if (held.inhibitions++ > 0)
            return std::make_unique<ExecutionStateInhibition>();

        if (::SetThreadExecutionState(ES_CONTINUOUS | ES_SYSTEM_REQUIRED) == 0)
        {
            --held.inhibitions;
            failure = "the system refused to stay awake (error " + std::to_string(::GetLastError()) + ")";
            return nullptr;
        }
        auto* window = reinterpret_cast<HWND>(shutdownBlockWindow());
        if (window != nullptr && ::IsWindow(window) != FALSE)
        {
            // Either may be missing (Wine has no reasons); the execution
            // state still holds off sleep.
            held.window = window;
            held.reasonGiven = ::ShutdownBlockReasonCreate(window, widen(why).c_str()) != FALSE;
            held.subclassed = ::SetWindowSubclass(window, &refuseSessionEnd, kSubclassId, 0) != FALSE;
        }
        return std::make_unique<ExecutionStateInhibition>();
    }
};
} // namespace

SleepInhibitorBackend& systemSleepInhibitorBackend()
{
    static ExecutionStateInhibitorBackend backend;
    return backend;
}
} // namespace platform
