#pragma once
// A simulated bus with virtual wired products, selected as the program's HID
// backend, plus what the tests watch: the protocol's trace texts and
// progress values.
//
// Products here switch modes after a restart only when the host next looks
// at the bus (reEnumerateIfDue() runs before every enumeration), so a test
// never races the product's own timer against a ManualClock.
#include "platform/Clock.h"
#include "platform/simulated/SimulatedHid.h"
#include "sim/VirtualWiredProduct.h"
#include "usb/CFirmwareUpdater.h"
#include "usb/HidDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace wiredtest
{
/** The bus, with a hook that runs on the enumerating thread before each
    enumeration. */
class ObservedBackend final : public platform::HidBackend
{
public:
    explicit ObservedBackend(platform::SimulatedHidBus& busToUse) : bus(busToUse) {}

    std::function<void()> beforeEnumerate;
    /** While set, every open fails with this errno value. */
    std::atomic<int> refuseOpensWith{ 0 };

    std::vector<platform::HidInterfaceInfo> enumerate() override
    {
        if (beforeEnumerate)
            beforeEnumerate();
        return bus.enumerate();
    }
    platform::HidHandlePtr open(const std::string& path, platform::HidShare share, int* error) override
    {
        if (const int refusal = refuseOpensWith.load())
        {
            if (error != nullptr)
                *error = refusal;
            return nullptr;
        }
        return bus.open(path, share, error);
    }
    std::unique_ptr<platform::HidMonitor> startMonitor(platform::HidMonitorCallback callback, int* error) override
    {
        return bus.startMonitor(std::move(callback), error);
    }

private:
    platform::SimulatedHidBus& bus;
};

class WiredRig
{
public:
    WiredRig()
    {
        backend.beforeEnumerate = [this] {
            std::vector<std::shared_ptr<sim::VirtualWiredProduct>> all;
            std::function<void()> extra;
            {
                std::lock_guard<std::mutex> l(lock);
                all = products;
                extra = onProbe;
            }
            for (auto& p : all)
                p->reEnumerateIfDue();
            if (extra)
                extra();
        };
        CFirmwareUpdater::traceObserver = [this](const char* text) {
            std::lock_guard<std::mutex> l(lock);
            traceLines.emplace_back(text);
        };
        CFirmwareUpdater::progressObserver = [this](int percent) {
            std::lock_guard<std::mutex> l(lock);
            progressValues.push_back(percent);
        };
    }

    ~WiredRig()
    {
        CFirmwareUpdater::traceObserver = nullptr;
        CFirmwareUpdater::progressObserver = nullptr;
        // Handles that the wired path keeps between searches belong to this bus.
        for (auto& d : openHidDevices())
            d.close();
        openHidDevices().clear();
        backend.beforeEnumerate = nullptr;
        products.clear();
    }

    /** A product of a catalogue name running an application of versionWord;
        not plugged in. */
    std::shared_ptr<sim::VirtualWiredProduct> makeProduct(const std::string& name, std::uint16_t versionWord)
    {
        auto p = sim::VirtualWiredProduct::createForProduct(bus, name, versionWord);
        p->setAutomaticReEnumeration(false);
        std::lock_guard<std::mutex> l(lock);
        products.push_back(p);
        return p;
    }

    std::shared_ptr<sim::VirtualWiredProduct> makeProduct(const sim::VirtualWiredProduct::Model& model,
                                                          std::uint16_t versionWord)
    {
        auto p = sim::VirtualWiredProduct::create(bus, model, versionWord);
        p->setAutomaticReEnumeration(false);
        std::lock_guard<std::mutex> l(lock);
        products.push_back(p);
        return p;
    }

    /** Runs on the probing thread after the products' re-enumeration. */
    void setOnProbe(std::function<void()> hook)
    {
        std::lock_guard<std::mutex> l(lock);
        onProbe = std::move(hook);
    }

    std::vector<std::string> traces() const
    {
        std::lock_guard<std::mutex> l(lock);
        return traceLines;
    }
    std::vector<int> progress() const
    {
        std::lock_guard<std::mutex> l(lock);
        return progressValues;
    }
    bool traced(const std::string& text) const
    {
        const auto t = traces();
        return std::find(t.begin(), t.end(), text) != t.end();
    }

    /** Makes every open fail with error (0: opens work again). */
    void refuseOpens(int error) { backend.refuseOpensWith = error; }

    platform::SimulatedHidBus bus;

private:
    ObservedBackend backend{ bus };
    platform::ScopedHidBackend selected{ backend };
    mutable std::mutex lock;
    std::vector<std::shared_ptr<sim::VirtualWiredProduct>> products;
    std::function<void()> onProbe;
    std::vector<std::string> traceLines;
    std::vector<int> progressValues;
};

/** Waits (in real time, briefly) until condition holds; false on giving up. */
inline bool eventually(const std::function<bool()>& condition,
                       std::chrono::milliseconds limit = std::chrono::milliseconds(20000))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

/** What the product received, as "V", "I", "E5", "P5" (page data following
    the erase of page 5), "R0" / "R2" (restart by report id). */
inline std::vector<std::string> commandsOf(const sim::VirtualWiredProduct& product)
{
    std::vector<std::string> out;
    int lastErased = -1;
    for (const auto& r : product.received())
    {
        if (r.reportId == 3)
            out.push_back("P" + std::to_string(lastErased));
        else if (r.command == 'E')
            out.push_back("E" + std::to_string(lastErased = r.argument));
        else if (r.command == 'R')
            out.push_back("R" + std::to_string(r.reportId));
        else
            out.push_back(std::string(1, static_cast<char>(r.command)));
    }
    return out;
}
} // namespace wiredtest
