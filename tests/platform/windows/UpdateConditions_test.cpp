// The Windows backends of an update's conditions, as far as Wine lets them
// be seen: the execution state and the main window's refusal of the
// session's end while an inhibition is held, and the power watch's window
// hearing the system's power broadcast. (The products' lock between two
// programs is tested by tests/platform/ProductLock_test.cpp on both systems.)
#include "platform/PowerSource.h"
#include "platform/SleepInhibitor.h"
#include "platform/windows/WindowsPowerSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace
{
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

/** The thread's execution state now: a call without ES_CONTINUOUS changes
    nothing that lasts and tells the state before it. */
EXECUTION_STATE executionState() { return ::SetThreadExecutionState(0); }

/** A plain top-level window of this thread, as the window program's main
    window is one of its message thread. */
class TestWindow
{
public:
    TestWindow()
    {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.lpfnWndProc = &::DefWindowProcW;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = L"VarnokInhibitorTestWindow";
        ::RegisterClassExW(&windowClass);
        handle = ::CreateWindowExW(0, windowClass.lpszClassName, L"Test", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                   nullptr, nullptr, windowClass.hInstance, nullptr);
    }
    ~TestWindow()
    {
        if (handle != nullptr)
            ::DestroyWindow(handle);
        ::UnregisterClassW(L"VarnokInhibitorTestWindow", ::GetModuleHandleW(nullptr));
    }
    HWND handle = nullptr;
};

bool runsUnderWine()
{
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

/** What the window answers to the system's question whether the session may end. */
LRESULT sessionMayEnd(HWND window) { return ::SendMessageW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF); }

TEST(WindowsSleepInhibitor, KeepsTheSystemAwakeAndTheWindowRefusesTheSessionsEndWhileHeld)
{
    TestWindow window;
    ASSERT_NE(window.handle, nullptr);
    platform::setShutdownBlockWindow(reinterpret_cast<std::intptr_t>(window.handle));
    auto& inhibitor = platform::systemSleepInhibitorBackend();

    EXPECT_NE(sessionMayEnd(window.handle), FALSE) << "nothing held: the session may end";

    std::string failure;
    auto first = inhibitor.inhibit("Varnok Firmware Updater", "Updating the firmware of the Brisko", failure);
    ASSERT_NE(first, nullptr) << failure;
    EXPECT_EQ(executionState() & (ES_CONTINUOUS | ES_SYSTEM_REQUIRED), ES_CONTINUOUS | ES_SYSTEM_REQUIRED);
    EXPECT_EQ(sessionMayEnd(window.handle), FALSE);

    // Wine 8.0 keeps no reason (its ShutdownBlockReasonCreate does nothing)
    // and has no ShutdownBlockReasonQuery: calling that entry ends the
    // program. Windows shows the reason to whoever shuts down.
    if (runsUnderWine())
    {
        std::printf("Wine keeps no shutdown block reasons: the reason is not checked here.\n");
    }
    else
    {
        WCHAR reason[256] = {};
        DWORD length = 256;
        ASSERT_TRUE(::ShutdownBlockReasonQuery(window.handle, reason, &length));
        EXPECT_STREQ(reason, L"Updating the firmware of the Brisko");
    }

    // A second inhibition (another product's update in the same program)
    // and the first let go: still held.
    auto second = inhibitor.inhibit("Varnok Firmware Updater", "Updating the firmware of the Skylet", failure);
    ASSERT_NE(second, nullptr) << failure;
    first.reset();
    EXPECT_EQ(executionState() & ES_SYSTEM_REQUIRED, static_cast<EXECUTION_STATE>(ES_SYSTEM_REQUIRED));
    EXPECT_EQ(sessionMayEnd(window.handle), FALSE);

    second.reset();
    EXPECT_EQ(executionState() & ES_SYSTEM_REQUIRED, 0u) << "released with the last one";
    EXPECT_NE(sessionMayEnd(window.handle), FALSE) << "the session may end again";
    platform::setShutdownBlockWindow(0);
}

TEST(WindowsSleepInhibitor, WithoutAWindowItStillKeepsTheSystemAwake)
{
    platform::setShutdownBlockWindow(0);
    std::string failure;
    auto held = platform::systemSleepInhibitorBackend().inhibit("w", "y", failure);
    ASSERT_NE(held, nullptr) << failure;
    EXPECT_EQ(executionState() & ES_SYSTEM_REQUIRED, static_cast<EXECUTION_STATE>(ES_SYSTEM_REQUIRED));
    held.reset();
    EXPECT_EQ(executionState() & ES_SYSTEM_REQUIRED, 0u);
}

TEST(WindowsPowerSource, ReadsTheSystemsStatusAndHearsItsPowerBroadcast)
{
    auto& power = platform::systemPowerBackend();
    SYSTEM_POWER_STATUS system{};
    ASSERT_TRUE(::GetSystemPowerStatus(&system));
    const auto status = power.read();
    EXPECT_EQ(status.onBattery, system.ACLineStatus == 0);
    const bool battery = system.BatteryFlag != 255 && (system.BatteryFlag & 128) == 0 && system.BatteryLifePercent <= 100;
    EXPECT_EQ(status.batteryKnown, battery);
    if (battery)
        EXPECT_DOUBLE_EQ(status.batteryPercent, system.BatteryLifePercent);

    std::atomic<int> changes{ 0 };
    auto watch = power.watch([&] { ++changes; });
    ASSERT_NE(watch, nullptr);
    HWND window = platform::powerWatchWindow(*watch);
    ASSERT_NE(window, nullptr);
    // The system broadcasts to top-level windows only: a message-only window
    // would never hear it.
    EXPECT_EQ(::GetAncestor(window, GA_PARENT), ::GetDesktopWindow());

    struct Case
    {
        const char* what;
        WPARAM event;
        bool heard;
    };
    const Case cases[] = {
        { "mains or battery, or the charge, changed", PBT_APMPOWERSTATUSCHANGE, true },
        { "a power setting changed", PBT_POWERSETTINGCHANGE, true },
        { "suspending says nothing about power", PBT_APMSUSPEND, false },
    };
    for (const auto& c : cases)
    {
        const int before = changes;
        // As the system sends it; SendMessage returns once the window has handled it.
        ::SendMessageW(window, WM_POWERBROADCAST, c.event, 0);
        EXPECT_EQ(changes > before, c.heard) << c.what;
    }
    watch.reset();
    EXPECT_FALSE(::IsWindow(window)) << "the watch's window goes with it";
}
} // namespace
