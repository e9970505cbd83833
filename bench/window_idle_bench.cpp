// What the program costs while nobody touches it: the real main window on
// the home page, and on a connect page that watches for a product that is not
// plugged in (the wired device thread probing the system's HID interfaces ten
// times a second). JUCE 7.0.5's X11 window peer keeps a vertical-blank timer
// running for as long as the window exists, at the display's refresh rate or
// at 100 Hz where the display names none (as under Xvfb), so even a still
// page wakes the program.
//
// Counters, for the whole process over the measured time:
//   cpu_percent    user and system time over wall time, in percent of one core;
//   wakeups_per_s  voluntary context switches of all threads per second: each
//                  is a thread that went to sleep and was woken again.
//
// The message loop runs on the main thread as in the program, blocking
// between events; the benchmarks run on a second thread that only sleeps
// while they measure. Needs an X display, for instance
//     xvfb-run -a -s "-screen 0 1280x800x24" build/release/bench/window_idle_bench
#include "BenchSmoke.h"
#include "app/TarnUpdaterApplication.h"
#include "platform/ProcessUsage.h"
#include "ui/PageIds.h"
#include "ui/PageManager.h"
#include "usb/DeviceManager.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>

namespace
{
using Window = TarnUpdaterApplication::MainWindow;

// Long enough for a slide to end, and for a window that no window manager
// frames to give up looking for its frame (ten seconds).
const auto settleTime = benchsmoke::choose<std::chrono::milliseconds> (std::chrono::seconds (11), std::chrono::seconds (1));
const auto measuredTime = benchsmoke::choose<std::chrono::milliseconds> (std::chrono::seconds (10), std::chrono::seconds (1));

juce::JUCEApplicationBase* noApplication() { return nullptr; }

/** Runs the function on the message thread and waits for it. */
void onMessageThread (const std::function<void()>& function)
{
    std::promise<void> done;
    juce::MessageManager::callAsync ([&]
    {
        function();
        done.set_value();
    });
    done.get_future().wait();
}

void measureIdle (benchmark::State& state, const std::function<void (std::unique_ptr<Window>&)>& open)
{
    bool haveDisplay = false;
    onMessageThread ([&] { haveDisplay = ! juce::Desktop::getInstance().getDisplays().displays.isEmpty(); });
    if (! haveDisplay)
    {
        state.SkipWithError ("no X display (run it under xvfb-run)");
        return;
    }

    std::unique_ptr<Window> window;
    onMessageThread ([&] { open (window); });
    std::this_thread::sleep_for (settleTime);

    for (auto _ : state)
    {
        const auto before = platform::currentProcessUsage();
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for (measuredTime);
        const auto after = platform::currentProcessUsage();
        const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();

        state.counters["cpu_percent"] = 100.0 * (double) (after.cpuMicros - before.cpuMicros) / (seconds * 1.0e6);
        state.counters["wakeups_per_s"] = (double) (after.voluntarySwitches - before.voluntarySwitches) / seconds;
    }

    onMessageThread ([&]
    {
        if (auto* devices = DeviceManager::getInstanceWithoutCreating())
            devices->stopDeviceThread();
        window = nullptr;
    });
}

void BM_IdleHomePage (benchmark::State& state)
{
    measureIdle (state, [] (std::unique_ptr<Window>& window)
    {
        window = std::make_unique<Window> ("Varnok Firmware Updater");
    });
}

void BM_IdleConnectPageWatching (benchmark::State& state)
{
    measureIdle (state, [] (std::unique_ptr<Window>& window)
    {
        window = std::make_unique<Window> ("Varnok Firmware Updater");
        auto* pages = PageManager::getInstance();
        pages->setProductName ("Brisko");
        pages->showPage (PageIds::connectProduct);
    });
}

BENCHMARK (BM_IdleHomePage)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
BENCHMARK (BM_IdleConnectPageWatching)->Iterations (1)->Unit (benchmark::kSecond)->UseRealTime();
} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    // Without an application object JUCE installs no X error handler; asking
    // for one that does not exist keeps a harmless X error from ending the
    // process.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    juce::ScopedJuceInitialiser_GUI gui;

    std::thread benchmarks ([]
    {
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        juce::MessageManager::getInstance()->stopDispatchLoop();
    });
    juce::MessageManager::getInstance()->runDispatchLoop();
    benchmarks.join();
    return 0;
}
