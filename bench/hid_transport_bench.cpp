// Turnaround of the radio transport during a firmware update.
//
//   BM_UpdateTurnaround: a whole update of one unit, served by the engine to
//     the virtual radio module over the simulated HID bus. For every block or
//     checksum request of the module, the time from its input reports being
//     put in front of the report I/O object to the last output report of the
//     engine's answer being queued for writing: the reader thread, the
//     received-reports event, the host's two hand-overs (a waiting thread
//     that posts to a message thread, as the program's device thread does),
//     frame reassembly, dispatch, the engine and the slicing of the answer.
//     Counters: median_us, p90_us, p99_us, max_us, samples (over all
//     iterations).
#include <benchmark/benchmark.h>

#include "platform/Event.h"
#include "platform/simulated/SimulatedHid.h"
#include "rtx/fwu/GfApiTrace.h"
#include "rtx/fwu/GfFwu.h"
#include "rtx/gf/Gf.h"
#include "rtx/hid/GfWinHidDriver.h"
#include "sim/VirtualRadioHidInterface.h"
#include "sim/VirtualRadioModule.h"
#include "tests/rtx/fwu/FwuTestFiles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

std::int64_t nowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// ---------------------------------------------------------------------------
// The host: a thread that waits on the driver's events and posts their
// callbacks to a message thread.

struct Registration
{
    platform::Event* event;
    GfEventCallback callback;
};
std::vector<Registration> registrations;

void addWaitEvent(GfEventHandle event, GfEventCallback callback)
{
    registrations.push_back({ static_cast<platform::Event*>(event), callback });
}

void removeWaitEvent(GfEventHandle event)
{
    registrations.erase(std::remove_if(registrations.begin(), registrations.end(),
                                       [&](const Registration& r) { return r.event == event; }),
                        registrations.end());
}

class MessageThread
{
public:
    MessageThread() : thread([this] { run(); }) {}
    ~MessageThread()
    {
        post({});
        thread.join();
    }

    void post(std::function<void()> call)
    {
        {
            std::lock_guard<std::mutex> guard(lock);
            calls.push_back(std::move(call));
        }
        wake.notify_one();
    }

private:
    void run()
    {
        for (;;)
        {
            std::function<void()> call;
            {
                std::unique_lock<std::mutex> guard(lock);
                wake.wait(guard, [this] { return !calls.empty(); });
                call = std::move(calls.front());
                calls.pop_front();
            }
            if (!call)
                return;
            call();
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> calls;
    std::thread thread;
};

class DeviceThread
{
public:
    DeviceThread(MessageThread& m, std::vector<Registration> set) : messages(m), waitSet(std::move(set))
    {
        thread = std::thread([this] { run(); });
    }
    ~DeviceThread()
    {
        stop.signal();
        thread.join();
    }

private:
    void run()
    {
        std::vector<platform::Event*> events = { &stop };
        for (const auto& r : waitSet)
            events.push_back(r.event);
        for (;;)
        {
            const int which = platform::waitAny(events.data(), static_cast<int>(events.size()), 100);
            if (which == 0)
                return;
            if (which < 1)
                continue;
            const Registration r = waitSet[static_cast<std::size_t>(which - 1)];
            r.event->reset();
            messages.post([r] { r.callback(r.event, 0, 0); });
        }
    }

    MessageThread& messages;
    std::vector<Registration> waitSet;
    platform::Event stop{ platform::Event::Reset::manual };
    std::thread thread;
};

// ---------------------------------------------------------------------------
// Timing of request and answer.

constexpr std::uint16_t kGetBlockInd = 0x4F07, kGetCrcInd = 0x4F09, kMultiCrcInd = 0x4F0D, kCompleteInd = 0x4F0B;

std::atomic<std::int64_t> requestAt{ 0 };     // when the module's pending request went out
std::atomic<std::uint16_t> answerWanted{ 0 }; // the primitive that answers it
std::atomic<int> completions{ 0 };
std::vector<double> samplesUs;                // message thread only while running

std::uint8_t timedTransmit(GfClassDescriptor* self, GfMailHeader* mail)
{
    // Read before the answer goes out: once its last report is queued the
    // module may already have sent its next request.
    std::int64_t at = requestAt.load();
    const std::uint16_t wanted = answerWanted.load();
    const std::uint8_t* payload = GfMailPayload(mail);
    const std::uint16_t primitive = static_cast<std::uint16_t>(payload[0] | payload[1] << 8);
    const std::uint8_t result = WinHidTransmit(self, mail);
    if (at != 0 && primitive == wanted)
    {
        samplesUs.push_back(static_cast<double>(nowNs() - at) / 1000.0);
        requestAt.compare_exchange_strong(at, 0);
    }
    return result;
}

// ---------------------------------------------------------------------------
// The image the unit is to receive, as a .fwu file the engine finds.

struct UpdateFiles
{
    std::string folder;
    fwutest::Image lo, hi;

    UpdateFiles()
    {
        char name[] = "/tmp/hid-bench-XXXXXX";
        folder = ::mkdtemp(name) != nullptr ? name : "/tmp";
        lo.start = 0x20000;
        lo.size = 0x60000;
        hi.start = 0x80000;
        hi.size = 0x60000;
        for (fwutest::Image* image : { &lo, &hi })
        {
            const std::uint32_t base = image->start;
            // About 200 KiB in ranges of odd sizes, with gaps: some 50 blocks
            // and their checksum passes per update.
            image->ranges = { { base, fwutest::pattern(0x100, base) },
                              { base + 0x100, fwutest::pattern(0x3F5, base + 0x100) },
                              { base + 0x1000, fwutest::pattern(0x31A01, base + 0x1000) },
                              { base + 0x50000, fwutest::pattern(0x2BB, base + 0x50000) } };
        }
        fwutest::writeFile(folder + "/skylet.fwu", fwutest::container(lo, hi));
    }
    ~UpdateFiles()
    {
        std::remove((folder + "/skylet.fwu").c_str());
        ::rmdir(folder.c_str());
    }

    sim::VirtualRadioModule::Unit unit() const
    {
        sim::VirtualRadioModule::Unit u;
        u.deviceNr = 0;
        u.deviceId = hi.deviceId;
        u.targetData = 0x1234;
        u.fwuMode = 0x01;
        u.linkDate = { 0x23, 0x06, 0x02, 0x09, 0x12 };
        u.rangeStart = hi.start;
        u.rangeSize = hi.size;
        u.expectedLinkDate = { 0x23, 0x11, 0x14, 0x10, 0x25 };
        for (const auto& r : hi.ranges)
            u.expectedImage.push_back({ r.address, r.data });
        return u;
    }
};

bool waitFor(const std::function<bool()>& done, int seconds = 20)
{
    const auto end = Clock::now() + std::chrono::seconds(seconds);
    while (!done())
    {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

void quietLine(const char*, std::size_t) {}

double percentile(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const std::size_t index = static_cast<std::size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(index, v.size() - 1)];
}

void BM_UpdateTurnaround(benchmark::State& state)
{
    platform::SimulatedHidBus bus;
    platform::ScopedHidBackend useBus(bus);
    UpdateFiles files;
    const std::string pattern = files.folder + "/*.fwu";

    GfTraceSink = &quietLine;
    GfAddWaitEventHook = &addWaitEvent;
    GfRemoveWaitEventHook = &removeWaitEvent;
    GfWinHidDriver.transmit = &timedTransmit;
    GfClassDescriptor* const registry[] = { &GfWinHidDriver.common, &GfApiTrace.common, &GfFwu.component.common,
                                            nullptr };
    GfSetRegistry(registry);
    GfInitialize();
    samplesUs.clear();
    {
        MessageThread messages;
        DeviceThread host(messages, registrations);

        for (auto _ : state)
        {
            sim::VirtualRadioModule module({ files.unit() });
            auto radio = std::make_shared<sim::VirtualRadioHidInterface>();
            module.setSender([&](std::uint8_t task, const std::uint8_t* mail, std::size_t length) {
                const std::uint16_t primitive = static_cast<std::uint16_t>(mail[0] | mail[1] << 8);
                if (primitive == kGetBlockInd || primitive == kGetCrcInd || primitive == kMultiCrcInd)
                {
                    answerWanted.store(static_cast<std::uint16_t>(primitive + 1));
                    requestAt.store(nowNs());
                }
                if (primitive == kCompleteInd)
                    ++completions;
                radio->sendMail(task, mail, length);
            });
            radio->setMailHandler([&](std::uint8_t, const std::uint8_t* mail, std::size_t length) {
                module.receiveFromHost(mail, length);
                module.run();
            });
            const int before = completions.load();
            bus.plug(radio);
            if (!waitFor([] { return GfState() == GF_STATE_RUNNING; }))
            {
                state.SkipWithError("the framework did not start");
                break;
            }
            GfFwu.CmdAddPath(&GfFwu, pattern.c_str());
            GfFwu.CmdEnable(&GfFwu, 1);
            if (!waitFor([&] { return completions.load() > before; }))
            {
                state.SkipWithError("the update did not complete");
                break;
            }
            bus.unplug(*radio);
            if (!waitFor([] { return GfActiveDriver() == nullptr; }))
            {
                state.SkipWithError("the module was not let go");
                break;
            }
            // Its I/O threads have ended: the module is this thread's alone now.
            if (!module.errors().empty() || !module.holdsExpectedImage(0))
            {
                state.SkipWithError(("the module saw a fault: " + (module.errors().empty() ? std::string("image differs")
                                                                                              : module.errors().front()))
                                        .c_str());
                break;
            }
            if (!radio->errors().empty())
            {
                state.SkipWithError(("the interface saw a fault: " + radio->errors().front()).c_str());
                break;
            }
        }
    }
    GfShutdown();
    GfSetRegistry(nullptr);
    GfWinHidDriver.transmit = &WinHidTransmit;
    GfAddWaitEventHook = nullptr;
    GfRemoveWaitEventHook = nullptr;
    GfTraceSink = &GfTraceStandardOutput;

    state.counters["samples"] = static_cast<double>(samplesUs.size());
    state.counters["median_us"] = percentile(samplesUs, 0.5);
    state.counters["p90_us"] = percentile(samplesUs, 0.90);
    state.counters["p99_us"] = percentile(samplesUs, 0.99);
    state.counters["max_us"] = samplesUs.empty() ? 0 : *std::max_element(samplesUs.begin(), samplesUs.end());
}
BENCHMARK(BM_UpdateTurnaround)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
