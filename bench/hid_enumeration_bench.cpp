// The cost of one presence probe of the wired path: a fresh enumeration of
// every HID interface and a search of their identities for the
// "vid_%04x&pid_%04x" text. The device thread runs one or two probes per
// 100 ms, so this is the program's steady load while it waits for a device.
//
// The real backend runs against emulated devices (sysfs, udev and /dev of
// the device emulation library, loaded at run time so that this program
// needs no build-time dependency on it); the simulated bus is measured for
// comparison. The program re-executes itself with the emulation preloaded.
#include "platform/simulated/SimulatedHid.h"
#include "usb/HidDevice.h"
#include "usb/VendorId.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
constexpr const char* kPreload = "libumockdev-preload.so.0";
constexpr std::uint16_t kWantedProduct = 0x0009;

void reexecWithPreload(int argc, char** argv)
{
    const char* preload = std::getenv("LD_PRELOAD");
    if (preload != nullptr && std::strstr(preload, "umockdev-preload") != nullptr)
        return;
    setenv("LD_PRELOAD", kPreload, 1);
    std::vector<char*> args(argv, argv + argc);
    args.push_back(nullptr);
    execv("/proc/self/exe", args.data());
    std::perror("re-executing with the device emulation preloaded");
}

/** The few entry points of the emulation library this program uses. */
struct Emulation
{
    void* library = dlopen("libumockdev.so.0", RTLD_NOW | RTLD_GLOBAL);
    using New = void* (*)();
    using AddDevice = char* (*)(void*, const char*, const char*, const char*, ...);
    using SetBinary = void (*)(void*, const char*, const char*, const unsigned char*, int);
    using Unref = void (*)(void*);
    using Free = void (*)(void*);
    New testbedNew = nullptr;
    AddDevice addDevice = nullptr;
    SetBinary setBinary = nullptr;
    Unref unref = nullptr;
    Free gfree = nullptr;

    Emulation()
    {
        if (library == nullptr)
            return;
        testbedNew = reinterpret_cast<New>(dlsym(library, "umockdev_testbed_new"));
        addDevice = reinterpret_cast<AddDevice>(dlsym(library, "umockdev_testbed_add_device"));
        setBinary = reinterpret_cast<SetBinary>(dlsym(library, "umockdev_testbed_set_attribute_binary"));
        unref = reinterpret_cast<Unref>(dlsym(library, "g_object_unref"));
        gfree = reinterpret_cast<Free>(dlsym(library, "g_free"));
    }
    bool usable() const { return testbedNew && addDevice && setBinary && unref && gfree; }
};

Emulation& emulation()
{
    static Emulation e;
    return e;
}

const unsigned char kDescriptor[] = { 0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01, 0x75, 0x08, 0x95, 0x09,
                                      0x81, 0x02, 0x95, 0x40, 0x91, 0x02, 0xC0 };

/** `count` USB HID devices of the maker; the wanted one is enumerated last. */
void* emulatedDevices(int count)
{
    auto& e = emulation();
    void* bed = e.testbedNew();
    for (int i = 0; i < count; ++i)
    {
        const std::string n = std::to_string(i);
        char product[8];
        std::snprintf(product, sizeof product, "%04x", i == count - 1 ? kWantedProduct : 0x0100 + i);
        char vendor[8];
        std::snprintf(vendor, sizeof vendor, "%04x", kVarnokVendorId);
        char* usb = e.addDevice(bed, "usb", ("1-" + n).c_str(), nullptr, "idVendor", vendor, "idProduct", product,
                                "bcdDevice", "0100", nullptr, "DEVTYPE", "usb_device", nullptr);
        char* hid = e.addDevice(bed, "hid", ("0003:2A3C:0000." + n).c_str(), usb, nullptr, "HID_ID",
                                "0003:00002A3C:00000000", nullptr);
        e.setBinary(bed, hid, "report_descriptor", kDescriptor, static_cast<int>(sizeof kDescriptor));
        char* raw = e.addDevice(bed, "hidraw", ("hidraw" + n).c_str(), hid, "dev", ("247:" + n).c_str(), nullptr,
                                "DEVNAME", ("/dev/hidraw" + n).c_str(), nullptr);
        e.gfree(usb);
        e.gfree(hid);
        e.gfree(raw);
    }
    return bed;
}

const juce::String kMatch = juce::String::formatted("vid_%04x&pid_%04x", kVarnokVendorId, kWantedProduct);

void probe(benchmark::State& state)
{
    HidDevice device;
    for (auto _ : state)
    {
        const int found = findHidDevice(kMatch, device, false);
        if (found == 0)
        {
            state.SkipWithError("the wanted interface was not found");
            break;
        }
        benchmark::DoNotOptimize(found);
    }
}

void LinuxPresenceProbe(benchmark::State& state)
{
    if (!emulation().usable())
    {
        state.SkipWithError("the device emulation library is not installed");
        return;
    }
    void* bed = emulatedDevices(static_cast<int>(state.range(0)));
    platform::ScopedHidBackend use(platform::systemHidBackend());
    probe(state);
    emulation().unref(bed);
}

void SimulatedPresenceProbe(benchmark::State& state)
{
    platform::SimulatedHidBus bus;
    const int count = static_cast<int>(state.range(0));
    for (int i = 0; i < count; ++i)
    {
        platform::VirtualHidDescription d;
        d.vendorId = kVarnokVendorId;
        d.productId = i == count - 1 ? kWantedProduct : static_cast<std::uint16_t>(0x0100 + i);
        d.inputReportLength = 10;
        d.outputReportLength = 65;
        bus.plug(std::make_shared<platform::EchoHidDevice>(d));
    }
    platform::ScopedHidBackend use(bus);
    probe(state);
}
} // namespace

BENCHMARK(LinuxPresenceProbe)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);
BENCHMARK(SimulatedPresenceProbe)->Arg(1)->Arg(20)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    reexecWithPreload(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
