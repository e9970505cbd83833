#pragma once
// What the framework tests share: a fixture that puts the framework's global
// state back after every test, a manual clock, the captured output lines, a
// host that ticks the timers when the framework asks, and small component
// records that write what happens to them into one event log.
#include "support/TestSystem.h"
#include <gtest/gtest.h>

#include "platform/Clock.h"
#include "rtx/gf/Gf.h"

#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

namespace gftest
{
/** Everything that happened, in order: "start:A", "notify:A:0", "state:3", ... */
inline std::vector<std::string>& events()
{
    static std::vector<std::string> log;
    return log;
}

/** Lines written for standard output, each with its line break. */
inline std::vector<std::string>& output()
{
    static std::vector<std::string> lines;
    return lines;
}

inline void captureLine(const char* text, std::size_t length) { output().emplace_back(text, length); }

inline void recordState(std::uint32_t state) { events().push_back("state:" + std::to_string(state)); }

/** Events that begin with prefix, in order. */
inline std::vector<std::string> eventsStartingWith(const std::string& prefix)
{
    std::vector<std::string> found;
    for (const auto& e : events())
        if (e.rfind(prefix, 0) == 0)
            found.push_back(e);
    return found;
}

inline bool hasEvent(const std::string& e)
{
    for (const auto& x : events())
        if (x == e)
            return true;
    return false;
}

/** Output lines without their stamps ("00:00:00:000: "), for message checks. */
inline std::vector<std::string> messages()
{
    std::vector<std::string> texts;
    for (auto line : output())
    {
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        const auto stamp = line.find(": ");
        texts.push_back(stamp == std::string::npos ? line : line.substr(stamp + 2));
    }
    return texts;
}

// ---------------------------------------------------------------------------
// A host that calls GfTimerTick when the framework asked for it.

struct Host
{
    static bool& armed()
    {
        static bool value = false;
        return value;
    }
    static std::uint32_t& dueAt()
    {
        static std::uint32_t value = 0;
        return value;
    }
    static void timerHook(std::uint32_t ms)
    {
        events().push_back("tick-request:" + (ms == GF_TIMER_NONE ? std::string("none") : std::to_string(ms)));
        armed() = ms != GF_TIMER_NONE;
        // A request for "at once" is served at the next millisecond, the
        // earliest time at which a tick can age anything.
        dueAt() = platform::tickCountMs() + (ms == 0 ? 1 : ms);
    }
};

// ---------------------------------------------------------------------------
// Test classes: records that log their entries under a one-letter name.

struct TestComponent
{
    GfComponentClass component;
    RsStatusType startResult;
};

inline TestComponent* asTest(GfClassDescriptor* d) { return reinterpret_cast<TestComponent*>(d); }

inline void logInit(GfClassDescriptor* d) { events().push_back(std::string("init:") + d->className); }
inline void logExit(GfClassDescriptor* d) { events().push_back(std::string("exit:") + d->className); }
inline RsStatusType logStart(GfClassDescriptor* d)
{
    events().push_back(std::string("start:") + d->className);
    return asTest(d)->startResult;
}
inline void logStop(GfClassDescriptor* d) { events().push_back(std::string("stop:") + d->className); }
inline void logNotify(GfClassDescriptor* d, RsStatusType status)
{
    events().push_back(std::string("notify:") + d->className + ":" + std::to_string(status));
}

/** A component with every entry; order and start result as given. */
inline std::unique_ptr<TestComponent> makeComponent(const char* name, std::int32_t order,
                                                    RsStatusType startResult = RSS_SUCCESS,
                                                    const GfMailHandlerEntry* mailTable = nullptr)
{
    auto c = std::make_unique<TestComponent>();
    c->component = { { GF_BASE_COMPONENT, GF_COMPONENT_BASE_VERSION, sizeof(GfComponentClass), name, 0x100,
                       sizeof(TestComponent), &logInit, &logExit, order, {} },
                     &logStart, &logStop, mailTable, &logNotify, 0 };
    c->startResult = startResult;
    return c;
}

struct TestDriver
{
    GfDriverClass driver;
    std::vector<std::vector<std::uint8_t>> frames; // every frame handed to transmit
    std::uint8_t transmitResult = 1;
    GfMailHeader* kept = nullptr;                   // last buffer kept (transmit result 0)
};

inline std::uint8_t recordTransmit(GfClassDescriptor* d, GfMailHeader* mail)
{
    auto* self = reinterpret_cast<TestDriver*>(d);
    const std::uint8_t* frame = GfMailFrame(mail);
    self->frames.emplace_back(frame, frame + GfMailFrameLength(mail));
    events().push_back(std::string("transmit:") + d->className);
    if (self->transmitResult == 0)
    {
        GfMailFreeBuffer(self->kept);
        self->kept = mail;
    }
    return self->transmitResult;
}

inline std::unique_ptr<TestDriver> makeDriver(const char* name, std::int32_t order = 0,
                                              std::uint8_t byteOrderMismatch = 0)
{
    auto d = std::make_unique<TestDriver>();
    d->driver = { { GF_BASE_DRIVER, GF_DRIVER_BASE_VERSION, sizeof(GfDriverClass), name, 0x100,
                    sizeof(TestDriver), &logInit, &logExit, order, {} },
                  byteOrderMismatch, &recordTransmit, { nullptr, nullptr }, "", GF_ANY_DEVICE_ID, nullptr,
                  nullptr };
    return d;
}

inline std::unique_ptr<GfTraceClass> makeTrace(const char* name, std::int32_t order,
                                               GfMailFormatterEntry format = nullptr,
                                               const GfPrimitiveRange* ranges = nullptr, std::uint32_t rangeCount = 0,
                                               const GfPrimitiveName* names = nullptr, std::uint32_t nameCount = 0,
                                               GfMailConverterEntry convert = nullptr)
{
    auto t = std::make_unique<GfTraceClass>();
    *t = { { GF_BASE_TRACE, GF_TRACE_BASE_VERSION, sizeof(GfTraceClass), name, 0x100, sizeof(GfTraceClass),
             &logInit, &logExit, order, {} },
           convert, format, rangeCount, ranges, nameCount, names };
    return t;
}

// ---------------------------------------------------------------------------

/** Puts every global of the framework back after a test, so that the tests of
    one executable do not see each other. Stamps read 00:00:00:000 (UTC). */
class GfTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        testsupport::setEnvironment("TZ", "UTC");
        tzset();
        events().clear();
        output().clear();
        Host::armed() = false;
        GfTraceFlags = { 0x00, 0x00, 0xFF, 0xFF };
        GfTraceMaxFileSize = 65536;
        GfTraceSink = &captureLine;
        GfStateHook = &recordState;
        GfTimerHook = &Host::timerHook;
        GfInvariantFailed = &GfInvariantFailedDefault;
    }

    void TearDown() override
    {
        GfShutdown();
        GfSetRegistry(nullptr);
        GfTraceSetFileDirectory(nullptr);
        GfTraceSink = &GfTraceStandardOutput;
        GfStateHook = nullptr;
        GfTimerHook = nullptr;
        GfInvariantFailed = &GfInvariantFailedDefault;
        for (auto& d : drivers)
            GfMailFreeBuffer(d->kept);
    }

    /** Installs a registry of the given records (common parts), in this order. */
    void useRegistry(std::vector<GfClassDescriptor*> classes)
    {
        registry = std::move(classes);
        registry.push_back(nullptr);
        GfSetRegistry(registry.data());
    }

    /** Moves time on, ticking whenever the framework asked for it on the way. */
    void advance(std::uint32_t ms)
    {
        const std::uint32_t target = clock.tickMs() + ms;
        while (Host::armed() && static_cast<std::int32_t>(Host::dueAt() - target) <= 0)
        {
            const std::uint32_t step = Host::dueAt() - clock.tickMs();
            clock.advanceMs(static_cast<std::int32_t>(step) > 0 ? step : 0);
            Host::armed() = false;
            GfTimerTick();
        }
        clock.advanceMs(target - clock.tickMs());
    }

    // Records made here live until after TearDown has shut the framework down.
    TestComponent* component(const char* name, std::int32_t order, RsStatusType startResult = RSS_SUCCESS,
                             const GfMailHandlerEntry* mailTable = nullptr)
    {
        components.push_back(makeComponent(name, order, startResult, mailTable));
        return components.back().get();
    }
    TestDriver* driver(const char* name, std::int32_t order = 0, std::uint8_t byteOrderMismatch = 0)
    {
        drivers.push_back(makeDriver(name, order, byteOrderMismatch));
        return drivers.back().get();
    }
    GfTraceClass* trace(const char* name, std::int32_t order, GfMailFormatterEntry format = nullptr,
                        const GfPrimitiveRange* ranges = nullptr, std::uint32_t rangeCount = 0,
                        const GfPrimitiveName* names = nullptr, std::uint32_t nameCount = 0,
                        GfMailConverterEntry convert = nullptr)
    {
        traces.push_back(makeTrace(name, order, format, ranges, rangeCount, names, nameCount, convert));
        return traces.back().get();
    }

    platform::ManualClock clock{ 1000, 0 };
    std::vector<GfClassDescriptor*> registry;
    std::vector<std::unique_ptr<TestComponent>> components;
    std::vector<std::unique_ptr<TestDriver>> drivers;
    std::vector<std::unique_ptr<GfTraceClass>> traces;
};
} // namespace gftest
