#pragma once
// What the transport tests share: a simulated HID bus selected as the
// program's backend, trace and debug lines captured from every thread, a
// host that runs the driver's event callbacks on the test thread (standing in
// for the message thread), and a component that records the mails it gets.
#include "support/TestSystem.h"
#include <gtest/gtest.h>

#include "platform/simulated/SimulatedHid.h"
#include "rtx/gf/Gf.h"
#include "rtx/hid/DebugOutput.h"
#include "rtx/hid/GfWinHidDriver.h"
#include "rtx/hid/HidIoDevice.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace hidtest
{
// ---------------------------------------------------------------------------
// Lines written by the code under test, from whichever thread.

struct Captured
{
    std::mutex lock;
    std::vector<std::string> trace;  // trace lines without stamp and line break
    std::vector<std::string> debug;  // debug output as formatted
};

inline Captured& captured()
{
    static Captured c;
    return c;
}

inline void captureTrace(const char* text, std::size_t length)
{
    std::string line(text, length);
    if (!line.empty() && line.back() == '\n')
        line.pop_back();
    // "hh:mm:ss:mmm: " in front of info lines; hex lines carry "<pre>".
    const auto stamp = line.find(": ");
    if (stamp == 12)
        line = line.substr(stamp + 2);
    std::lock_guard<std::mutex> guard(captured().lock);
    captured().trace.push_back(line);
}

inline void captureDebug(const char* text, std::size_t length)
{
    std::lock_guard<std::mutex> guard(captured().lock);
    captured().debug.emplace_back(text, length);
}

inline std::vector<std::string> traceLines()
{
    std::lock_guard<std::mutex> guard(captured().lock);
    return captured().trace;
}

inline std::vector<std::string> debugLines()
{
    std::lock_guard<std::mutex> guard(captured().lock);
    return captured().debug;
}

inline bool traced(const std::string& line)
{
    const auto lines = traceLines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

inline std::size_t tracedCount(const std::string& line)
{
    const auto lines = traceLines();
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

/** Trace lines that begin with prefix, in order. */
inline std::vector<std::string> traceStartingWith(const std::string& prefix)
{
    std::vector<std::string> found;
    for (const auto& line : traceLines())
        if (line.rfind(prefix, 0) == 0)
            found.push_back(line);
    return found;
}

// ---------------------------------------------------------------------------
// The host's event hand-over, run on the test thread.

struct EventHost
{
    struct Registration
    {
        platform::Event* event;
        GfEventCallback callback;
    };

    static std::vector<Registration>& registrations()
    {
        static std::vector<Registration> list;
        return list;
    }

    static void add(GfEventHandle event, GfEventCallback callback)
    {
        registrations().push_back({ static_cast<platform::Event*>(event), callback });
    }

    static void remove(GfEventHandle event)
    {
        auto& list = registrations();
        const auto it = std::find_if(list.begin(), list.end(), [&](const Registration& r) { return r.event == event; });
        if (it != list.end())
            list.erase(it);
    }

    /** Waits for registered events and runs their callbacks until done()
        holds; false if it still does not after limitMs. */
    static bool pumpUntil(const std::function<bool()>& done, std::uint32_t limitMs = 5000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
        for (;;)
        {
            if (done())
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            runOnce(static_cast<std::uint32_t>(std::min<long long>(left.count(), 20)));
        }
    }

    /** Runs callbacks for a while: for checks that something does not happen. */
    static void pumpFor(std::uint32_t ms)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end)
            runOnce(5);
    }

    static void runOnce(std::uint32_t waitMs)
    {
        auto list = registrations();
        if (list.empty())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
            return;
        }
        std::vector<platform::Event*> events;
        for (const auto& r : list)
            events.push_back(r.event);
        const int which = platform::waitAny(events.data(), static_cast<int>(events.size()), waitMs);
        if (which < 0)
            return;
        list[static_cast<std::size_t>(which)].event->reset();
        list[static_cast<std::size_t>(which)].callback(list[static_cast<std::size_t>(which)].event, 0, 0);
    }
};

// ---------------------------------------------------------------------------
// A component that keeps every mail it is handed.

struct ReceivedMail
{
    std::uint16_t primitive;
    std::vector<std::uint8_t> mail;
};

inline std::vector<ReceivedMail>& receivedMails()
{
    static std::vector<ReceivedMail> mails;
    return mails;
}

inline void keepMail(GfClassDescriptor*, const std::uint8_t* mail, std::uint16_t length)
{
    receivedMails().push_back({ static_cast<std::uint16_t>(mail[0] | mail[1] << 8), { mail, mail + length } });
}

/** Primitives the recording component handles. */
constexpr std::uint16_t kTestPrimitive = 0x4F0C;
constexpr std::uint16_t kOtherPrimitive = 0xF067;
constexpr std::uint16_t kAnswerPrimitive = 0x4F11;  // the module's confirmation of a feature request

inline GfComponentClass& recordingComponent()
{
    static const GfMailHandlerEntry table[] = { { kTestPrimitive, &keepMail },
                                                  { kOtherPrimitive, &keepMail },
                                                  { kAnswerPrimitive, &keepMail },
                                                  { 0, nullptr } };
    static GfComponentClass component = {
        { GF_BASE_COMPONENT, GF_COMPONENT_BASE_VERSION, sizeof(GfComponentClass), "HidTestComponent", 0x100,
          sizeof(GfComponentClass), nullptr, nullptr, 3, { nullptr, nullptr } },
        nullptr, nullptr, table, nullptr, 0 };
    return component;
}

// ---------------------------------------------------------------------------

/** States reported to the framework's state hook, in order. */
inline std::vector<std::uint32_t>& states()
{
    static std::vector<std::uint32_t> list;
    return list;
}

inline void recordState(std::uint32_t state) { states().push_back(state); }

/** Every capture emptied, the framework's hooks pointed here and put back
    afterwards; the driver's settings restored. */
class HooksTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::setEnvironment("TZ", "UTC");
        tzset();
        {
            std::lock_guard<std::mutex> guard(captured().lock);
            captured().trace.clear();
            captured().debug.clear();
        }
        EventHost::registrations().clear();
        receivedMails().clear();
        states().clear();
        GfTraceFlags = { 0x00, 0x00, 0xFF, 0xFF };
        GfTraceSink = &captureTrace;
        DebugOutputSink = &captureDebug;
        GfStateHook = &recordState;
        GfAddWaitEventHook = &EventHost::add;
        GfRemoveWaitEventHook = &EventHost::remove;
        liveReportsBefore = HidIoLiveReports();
    }

    void TearDown() override
    {
        GfShutdown();
        GfSetRegistry(nullptr);
        GfTraceSink = &GfTraceStandardOutput;
        DebugOutputSink = &DebugOutputToSystem;
        GfStateHook = nullptr;
        GfAddWaitEventHook = nullptr;
        GfRemoveWaitEventHook = nullptr;
        HidIoFailurePauseMs = 2000;
        HidIoThreadEndWaitMs = 10000;
        GfWinHidDriver.deviceIdFilter = GF_ANY_DEVICE_ID;
        GfWinHidDriver.serialFilter = "";
        EXPECT_EQ(HidIoLiveReports(), liveReportsBefore) << "report buffers left behind";
    }

    /** Starts the framework with the transport driver and the recording component. */
    void startFramework()
    {
        GfSetRegistry(registry);
        GfInitialize();
    }

    /** Pumps until the driver has a device and the framework runs. */
    static bool waitForDevice()
    {
        return EventHost::pumpUntil([] { return GfActiveDriver() == &GfWinHidDriver && GfState() == GF_STATE_RUNNING; });
    }

    static bool waitForNoDevice()
    {
        return EventHost::pumpUntil([] { return GfActiveDriver() == nullptr; });
    }

    std::uint32_t liveReportsBefore = 0;
    GfClassDescriptor* const registry[3] = { &GfWinHidDriver.common, &recordingComponent().common, nullptr };
};

/** The same with a simulated bus as the program's backend. */
class SimulatedBusTest : public HooksTest
{
protected:
    platform::SimulatedHidBus bus;
    platform::ScopedHidBackend useBus{ bus };
};

using TransportTest = SimulatedBusTest;
} // namespace hidtest
