// What a running watch costs: the wired device thread at its 10 passes a
// second on the simulated backend, with the product absent and present. The
// counter cpu_percent is the process CPU time over the wall time, in percent
// of one core (the benchmark's own thread only sleeps meanwhile).
#include "BenchSmoke.h"
#include "platform/simulated/SimulatedHid.h"
#include "sim/VirtualWiredProduct.h"
#include "usb/BriskoUpdater.h"
#include "usb/HidDevice.h"
#include "usb/HidDeviceThread.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <thread>

namespace
{
void BM_WatchCpuShare(benchmark::State& state)
{
    const bool productPresent = state.range(0) != 0;
    platform::SimulatedHidBus bus;
    platform::ScopedHidBackend selected{ bus };
    // Other interfaces on the bus that every probe walks past.
    std::vector<std::shared_ptr<sim::VirtualWiredProduct>> others;
    for (const char* name : { "QZ-3", "Varnok Camtrel XR" })
    {
        others.push_back(sim::VirtualWiredProduct::createForProduct(bus, name, 0x0100));
        others.back()->plugIn();
    }
    auto product = sim::VirtualWiredProduct::createForProduct(bus, "Brisko", 0x0100);
    if (productPresent)
        product->plugIn();

    BriskoUpdater updater;
    std::atomic<int> progress{ 0 };
    double cpuPercent = 0;
    for (auto _ : state)
    {
        HidDeviceThread thread(&updater, &progress, nullptr, HidDeviceThread::watchMode);
        thread.startThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // past the first pass
        const auto cpuStart = std::clock();
        const auto wallStart = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(benchsmoke::choose(std::chrono::milliseconds(5000), std::chrono::milliseconds(500)));
        const auto cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        const auto wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
        cpuPercent = 100.0 * cpuSeconds / wallSeconds;
        thread.stopThread(1000);
    }
    state.counters["cpu_percent"] = cpuPercent;
    for (auto& d : openHidDevices())
        d.close();
    openHidDevices().clear();
}
BENCHMARK(BM_WatchCpuShare)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
} // namespace
