// The power source on Windows: GetSystemPowerStatus, and the power broadcast
// that the system sends to every top-level window when the source or the
// charge changes, received by a hidden window on a thread of the watch's own.
#include "platform/windows/WindowsPowerSource.h"

#include <atomic>
#include <string>

namespace platform
{
namespace
{
constexpr BYTE kNoSystemBattery = 128;
constexpr BYTE kUnknown = 255;

// The object and its thread share the window handle and the ready event. Its address is handed to
// the thread, so it must stay in place until the destructor has seen the thread end.
class WindowsPowerWatch final : public PowerWatch
{
public:
    explicit WindowsPowerWatch(std::function<void()> changedToCall) : changed(std::move(changedToCall)) {}

    // Must not run inside the changed callback: that runs on the watch's thread, and the wait
    // below would then wait for itself forever.
    ~WindowsPowerWatch() override
    {
        if (thread == nullptr)
            return;
        // Only the thread that made a window can destroy it, so the destructor posts WM_CLOSE and
        // lets that thread do it. If the window was never made, the thread is already ending and
        // the wait is enough.
        if (HWND w = window.load())
            ::PostMessageW(w, WM_CLOSE, 0, 0);
        ::WaitForSingleObject(thread, INFINITE);
        ::CloseHandle(thread);
    }

    /** Starts the thread and waits until its window is there (or could not be). */
    bool start()
    {
        thread = ::CreateThread(nullptr, 0, &WindowsPowerWatch::threadMain, this, 0, nullptr);
        if (thread == nullptr)
            return false;
        // Waiting on the thread too lets start return even if the thread ends without signalling.
        HANDLE waits[2] = { win32Handle(ready), thread };
        ::WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        return window.load() != nullptr;
    }

    HWND windowHandle() const { return window.load(); }

private:
    static DWORD WINAPI threadMain(void* self)
    {
        static_cast<WindowsPowerWatch*>(self)->run();
        return 0;
    }

    void run()
    {
        HINSTANCE instance = ::GetModuleHandleW(nullptr);
        // The thread id keeps the class names of watches alive at the same time apart: thread 4312
        // registers "VarnokPowerWatch4312".
        const std::wstring name = L"VarnokPowerWatch" + std::to_wstring(::GetCurrentThreadId());
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &WindowsPowerWatch::windowProcedure;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = name.c_str();
        HWND w = nullptr;
        // It has no parent, as a message-only window would get no broadcasts. The last argument
        // carries this object to WM_NCCREATE.
        if (::RegisterClassExW(&windowClass) != 0)
            w = ::CreateWindowExW(WS_EX_TOOLWINDOW, name.c_str(), L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                  instance, this);
        if (w == nullptr)
        {
            ::UnregisterClassW(name.c_str(), instance);
            ready.signal();
            return;
        }
        // The charge's changes come through these as well where the system
        // offers them; the broadcast alone covers mains and battery.
        HPOWERNOTIFY source = ::RegisterPowerSettingNotification(w, &GUID_ACDC_POWER_SOURCE, DEVICE_NOTIFY_WINDOW_HANDLE);
        HPOWERNOTIFY charge =
            ::RegisterPowerSettingNotification(w, &GUID_BATTERY_PERCENTAGE_REMAINING, DEVICE_NOTIFY_WINDOW_HANDLE);
        // Stored before the signal, because start reads the handle as soon as it wakes and takes
        // null for failure.
        window.store(w);
        ready.signal();

        MSG message;
        // GetMessageW gives 0 for WM_QUIT and -1 for an error; both end the loop.
        while (::GetMessageW(&message, nullptr, 0, 0) > 0)
        {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }

        if (charge != nullptr)
            ::UnregisterPowerSettingNotification(charge);
        if (source != nullptr)
            ::UnregisterPowerSettingNotification(source);
        ::UnregisterClassW(name.c_str(), instance);
    }

    static LRESULT CALLBACK windowProcedure(HWND w, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_NCCREATE)
        {
            const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            ::SetWindowLongPtrW(w, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        }
        // Null for messages that come before WM_NCCREATE, hence the tests below.
        auto* self = reinterpret_cast<WindowsPowerWatch*>(::GetWindowLongPtrW(w, GWLP_USERDATA));
        switch (message)
        {
        case WM_POWERBROADCAST:
            // The message's data is not used, so the callback has to read the status anew. One
            // change may call it more than once, by the broadcast and by a registered setting.
            if (self != nullptr && (wParam == PBT_APMPOWERSTATUSCHANGE || wParam == PBT_POWERSETTINGCHANGE
                                    || wParam == PBT_APMRESUMEAUTOMATIC))
                self->changed();
            return TRUE;
        case WM_CLOSE:
            // Cleared first, so that windowHandle does not give out a destroyed window.
            if (self != nullptr)
                self->window.store(nullptr);
            ::DestroyWindow(w);
            return 0;
        // Ends the message loop in run, which then cleans up.
        case WM_DESTROY:
            ::PostQuitMessage(0);
            return 0;
        default:
            return ::DefWindowProcW(w, message, wParam, lParam);
        }
    }

    // Called on the watch's thread, not on the one that asked for the watch.
    const std::function<void()> changed;
    HANDLE thread = nullptr;
    std::atomic<HWND> window{ nullptr };
    Event ready{ Event::Reset::manual };
};

class WindowsPowerBackend final : public PowerBackend
{
public:
    PowerStatus read() override
    {
        SYSTEM_POWER_STATUS system{};
        if (!::GetSystemPowerStatus(&system))
            return {};
        PowerStatus status;
        // Only 0 means battery; an unknown line status (255) counts as mains.
        status.onBattery = system.ACLineStatus == 0;
        // Flag 8 with 57 percent gives a known charge of 57; flag 128, flag 255 or a percentage of
        // 255 leaves the charge unknown.
        if (system.BatteryFlag != kUnknown && (system.BatteryFlag & kNoSystemBattery) == 0
            && system.BatteryLifePercent <= 100)
        {
            status.batteryKnown = true;
            status.batteryPercent = system.BatteryLifePercent;
        }
        return status;
    }

    // Gives null when the thread or its window could not be made; the half-started watch is
    // cleaned up by its destructor.
    std::unique_ptr<PowerWatch> watch(std::function<void()> changed) override
    {
        auto watch = std::make_unique<WindowsPowerWatch>(std::move(changed));
        if (!watch->start())
            return nullptr;
        return watch;
    }
};
} // namespace

HWND powerWatchWindow(PowerWatch& watch)
{
    // A watch of another backend fails the cast and gives null.
    auto* own = dynamic_cast<WindowsPowerWatch*>(&watch);
    return own != nullptr ? own->windowHandle() : nullptr;
}

PowerBackend& systemPowerBackend()
{
    static WindowsPowerBackend backend;
    return backend;
}
} // namespace platform
