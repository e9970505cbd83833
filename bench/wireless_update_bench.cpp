// A whole wireless update through the program's own chain, with no link
// latency: the wireless device manager and its device thread, the JUCE
// message thread, the framework, the engine and the HID transport with its
// report I/O, against a virtual Skylet behind virtual HID reports on the
// simulated bus. The unit takes the carried 0x8D800-byte image (its hi bank).
//
//   BM_WirelessUpdate: one iteration is one update, from startUpdate to the
//     completion the pages are told of. Real time and the CPU time of the
//     whole process (every thread of the chain) are reported.
//     Counters (over all iterations):
//       median_us, p99_us, max_us: request-to-answer turnaround as the unit
//         sees it, from handing a request (block, checksum, multi-checksum,
//         update) to its interface to the moment the whole answer frame has
//         arrived there: the reader thread, the received-reports event, the
//         device thread's wait and hand-over, the message thread, frame
//         reassembly, dispatch, the engine, the slicing of the answer and
//         the writer thread;
//       requests: turnarounds measured per update;
//       blocks: blocks served per update.
//
// The radio side's trace lines are dropped for the run: standard output is
// no part of the chain being measured.
#include <benchmark/benchmark.h>

#include "platform/simulated/SimulatedHid.h"
#include "resources/FwuImages.h"
#include "rtx/gf/GfTrace.h"
#include "sim/VirtualRadioHidInterface.h"
#include "sim/VirtualSkylet.h"
#include "wireless/RTXDeviceManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>
#include <vector>

namespace juce
{
// The message loop's own step (juce_events, Linux): waits for the next
// message and dispatches it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
using Clock = std::chrono::steady_clock;

void noTrace (const char*, std::size_t) {}

/** What the unit asks (it then waits for the answer) and what answers it. */
bool isRequest (std::uint16_t primitive)
{
    return primitive == 0x4F05 || primitive == 0x4F07 || primitive == 0x4F09 || primitive == 0x4F0D;
}
bool isAnswer (std::uint16_t primitive)
{
    return primitive == 0x4F06 || primitive == 0x4F08 || primitive == 0x4F0A || primitive == 0x4F0E;
}
std::uint16_t primitiveOf (const std::uint8_t* mail, std::size_t length)
{
    return length >= 2 ? static_cast<std::uint16_t> (mail[0] | mail[1] << 8) : 0;
}

/** Request-to-answer times seen at the unit's interface. */
struct Turnarounds
{
    std::mutex lock;
    Clock::time_point askedAt;
    bool asking = false;
    std::vector<double> micros;

    void asked()
    {
        const std::lock_guard<std::mutex> hold (lock);
        askedAt = Clock::now();
        asking = true;
    }
    void answered()
    {
        const auto now = Clock::now();
        const std::lock_guard<std::mutex> hold (lock);
        if (! asking)
            return;
        asking = false;
        micros.push_back (std::chrono::duration<double, std::micro> (now - askedAt).count());
    }
};

class Completion final : public RTXDeviceManagerListener
{
public:
    void rtxConnectionChanged (bool isConnected) override { connected = isConnected; }
    void rtxUpdateComplete() override { complete = true; }
    bool connected = false;
    bool complete = false;
};

/** Wakes the message loop now and then, so that a time-out is noticed even
    when nothing else happens. */
class Watchdog final : private juce::Timer
{
public:
    Watchdog() { startTimer (100); }
    ~Watchdog() override { stopTimer(); }

private:
    void timerCallback() override {}
};

/** Runs the message loop as the program's own loop does: blocked until the
    next message arrives, then dispatching it at once. (runDispatchLoopUntil
    sleeps a whole millisecond whenever the queue is empty, which would be
    measured as turnaround.) */
bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const Watchdog watchdog;
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        juce::dispatchNextMessageOnSystemQueue (false);
    }
    return true;
}

double percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto index = static_cast<std::size_t> (p * (double) (values.size() - 1) + 0.5);
    return values[std::min (index, values.size() - 1)];
}

void BM_WirelessUpdate (benchmark::State& state)
{
    const auto previousSink = GfTraceSink;
    GfTraceSink = &noTrace;

    namespace fs = std::filesystem;
    const auto temp = fs::temp_directory_path() / ("wireless-bench-" + std::to_string (::getpid()));
    fs::create_directories (temp);
    setenv ("TMPDIR", temp.c_str(), 1);

    Turnarounds turnarounds;
    std::size_t blocks = 0, updates = 0;

    for (auto _ : state)
    {
        state.PauseTiming();
        platform::SimulatedHidBus bus;
        platform::ScopedHidBackend backend (bus);
        const auto image = varnok::resources::fwuImageA();
        auto skylet = std::make_shared<sim::VirtualSkylet> (image.data, image.size);
        auto hid = std::make_shared<sim::VirtualRadioHidInterface>();
        std::weak_ptr<sim::VirtualRadioHidInterface> weakHid = hid;
        skylet->setSender ([weakHid, &turnarounds] (std::uint8_t task, const std::uint8_t* mail, std::size_t length)
        {
            if (auto interface = weakHid.lock())
            {
                if (isRequest (primitiveOf (mail, length)))
                    turnarounds.asked();
                interface->sendMail (task, mail, length);
            }
        });
        hid->setMailHandler ([skylet, &turnarounds] (std::uint8_t task, const std::uint8_t* mail, std::size_t length)
        {
            if (isAnswer (primitiveOf (mail, length)))
                turnarounds.answered();
            skylet->receiveFromHost (task, mail, length);
        });

        auto manager = std::make_unique<RTXDeviceManager>();
        Completion completion;
        manager->addListener (&completion);
        manager->startDeviceThread();
        bus.plug (hid);
        if (! pumpUntil ([&] { return completion.connected; }, 10000))
        {
            state.SkipWithError ("the module was not found");
            break;
        }
        state.ResumeTiming();

        manager->startUpdate();
        const bool done = pumpUntil ([&] { return completion.complete; }, 60000);

        state.PauseTiming();
        if (! done || ! skylet->errors().empty() || ! skylet->holdsExpectedImage())
        {
            state.SkipWithError (skylet->errors().empty() ? "the update did not complete"
                                                           : skylet->errors().front().c_str());
            break;
        }
        blocks += skylet->blocksServed();
        ++updates;
        manager->removeListener (&completion);
        manager->stopDeviceThread();
        manager.reset();
        bus.unplug (*hid);
        state.ResumeTiming();
    }

    GfTraceSink = previousSink;
    fs::remove_all (temp);

    const auto& samples = turnarounds.micros;
    state.counters["median_us"] = percentile (samples, 0.5);
    state.counters["p99_us"] = percentile (samples, 0.99);
    state.counters["max_us"] = samples.empty() ? 0.0 : *std::max_element (samples.begin(), samples.end());
    state.counters["requests"] = updates > 0 ? (double) samples.size() / (double) updates : 0.0;
    state.counters["blocks"] = updates > 0 ? (double) blocks / (double) updates : 0.0;
}
} // namespace

BENCHMARK (BM_WirelessUpdate)->Unit (benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime()->Iterations (5);

// JUCE's message thread is the benchmark's thread; JUCE must outlive every
// run and be gone before the program's static objects are.
int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
