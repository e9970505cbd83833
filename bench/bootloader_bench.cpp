// Host turnaround of the bootloader protocol against a virtual product that
// answers at once: one request and its reply, and a whole Camtrel XR write.
// No settling wait is involved: the product is already in its bootloader.
#include "BenchSmoke.h"
#include "platform/simulated/SimulatedHid.h"
#include "sim/VirtualWiredProduct.h"
#include "usb/CamtrelXRUpdater.h"
#include "usb/HidDevice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace
{
struct Bench
{
    platform::SimulatedHidBus bus;
    platform::ScopedHidBackend selected{ bus };
    std::shared_ptr<sim::VirtualWiredProduct> product;
    CamtrelXRUpdater updater;

    Bench()
    {
        product = sim::VirtualWiredProduct::createForProduct(bus, "Varnok Camtrel XR", 0x0100);
        product->startInBootloader();
        product->plugIn();
    }
    ~Bench()
    {
        updater.device.close();
        for (auto& d : openHidDevices())
            d.close();
        openHidDevices().clear();
    }
};

double percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[index];
}

// One "V" request: output report out, reply in, command byte matched.
void BM_RequestTurnaround(benchmark::State& state)
{
    Bench b;
    if (!b.updater.openDevice(false))
    {
        state.SkipWithError("bootloader not found");
        return;
    }
    std::vector<double> micros;
    micros.reserve(1 << 20);
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        const bool ok = b.updater.readFirmwareVersion();
        const auto end = std::chrono::steady_clock::now();
        if (!ok)
        {
            state.SkipWithError("request failed");
            break;
        }
        micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
    if (!micros.empty())
    {
        state.counters["median_us"] = percentile(micros, 0.5);
        state.counters["p99_us"] = percentile(micros, 0.99);
    }
}
BENCHMARK(BM_RequestTurnaround)->MinTime(benchsmoke::choose(2.0, 0.05));

// Every page of the 46-page Camtrel XR image erased and written, with the
// "V" and "I" of opening.
void BM_CamtrelXRWholeWrite(benchmark::State& state)
{
    Bench b;
    std::atomic<int> progress{ -1 };
    for (auto _ : state)
    {
        // Each write is an attempt of its own, as the device manager makes
        // it: the gate that keeps a cancel from landing after the first
        // erase is opened again for it.
        b.updater.beginAttempt();
        if (!b.updater.update(progress))
        {
            state.SkipWithError("update failed");
            break;
        }
    }
    state.counters["pages"] = static_cast<double>(b.updater.imageSize / b.updater.pageSize);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * b.updater.imageSize);
}
BENCHMARK(BM_CamtrelXRWholeWrite)->Unit(benchmark::kMillisecond)->MinTime(benchsmoke::choose(2.0, 0.05));
} // namespace
