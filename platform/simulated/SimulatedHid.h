#pragma once
// An in-process HID bus of virtual devices, for the tests and the demo.
//
// A SimulatedHidBus is a HidBackend: select it (selectHidBackend or
// ScopedHidBackend) and everything above platform/ sees its devices exactly as
// it would see hidraw nodes. Devices are plugged and unplugged at any time
// from any thread. A virtual device is a subclass of VirtualHidDevice: it
// states its descriptor facts, hears every output report the host writes and
// pushes input reports whenever it likes (at once, later from a thread of its
// own, or never).
//
// Paths look like "sim:hidraw3" and are never reused on one bus; identities
// look like "sim#VID_2A3C&PID_0001#3" (upper case on purpose: callers must
// lower-case before searching).
#include "platform/Hid.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace platform
{
class SimulatedHidBus;
struct SimulatedHidBusState;

/** What a virtual device tells the host about itself. */
struct VirtualHidDescription
{
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t releaseNumber = 0;
    std::uint16_t usagePage = 0;
    std::uint16_t usage = 0;
    std::uint16_t inputReportLength = 0;   // report id byte included
    std::uint16_t outputReportLength = 0;  // report id byte included
    std::uint16_t featureReportLength = 0;
    std::uint8_t inputReportId = 0;
    std::uint8_t outputReportId = 0;
    std::u16string manufacturer;  // empty: the device has no such string
    std::u16string product;
    std::u16string serialNumber;
    std::map<std::uint8_t, std::u16string> indexedStrings;  // e.g. {82, u"RTX..."}
};

/** Base of every virtual device. Subclasses live in sim/ (the products and
    the radio module) and in tests. Held by shared_ptr: the bus keeps a
    device alive while it is plugged. */
class VirtualHidDevice
{
public:
    /** How a write of an output report ends. */
    enum class WriteOutcome
    {
        accept,  // the report went out
        fail,    // the transfer failed (the host sees EPIPE)
        stall    // never completes: the host's write runs into its limit
    };

    explicit VirtualHidDevice(VirtualHidDescription description);
    virtual ~VirtualHidDevice();

    const VirtualHidDescription& description() const { return facts; }

    /** The host wrote one output report (report id first). Runs on the
        writing thread with no lock of the bus held, so it may push input
        reports or unplug itself. Calls for one device never overlap. */
    virtual WriteOutcome onOutputReport(const std::uint8_t* report, std::size_t length) = 0;

    /** Queues one input report (report id first) on every open handle of
        this device; a handle keeps at most 63 unread and drops newer ones.
        Any thread. Does nothing while unplugged. */
    void pushInputReport(const std::uint8_t* report, std::size_t length);
    void pushInputReport(const std::vector<std::uint8_t>& report)
    {
        pushInputReport(report.data(), report.size());
    }

    /** Makes every later open fail with this errno value (0: opens work
        again), like a device that another program holds or that refuses. */
    void refuseOpens(int error) { openError.store(error); }
    int openRefusal() const { return openError.load(); }

    bool isPlugged() const;
    /** Handles of this device that are open now. */
    int openHandleCount() const;
    /** The path on its bus while plugged, else empty. */
    std::string path() const;

private:
    friend class SimulatedHidBus;
    friend struct SimulatedHidBusState;
    const VirtualHidDescription facts;
    std::atomic<int> openError{0};
    std::mutex writeLock;  // keeps onOutputReport calls of one device apart
    mutable std::mutex plugLock;  // guards the two below; taken after the bus's lock
    std::weak_ptr<SimulatedHidBusState> busState;
    std::string busPath;

    VirtualHidDevice(const VirtualHidDevice&) = delete;
    VirtualHidDevice& operator=(const VirtualHidDevice&) = delete;
};

/** A device that answers every output report with the same bytes as an input
    report (report id replaced by the input report id, cut or zero-padded to
    the input report length). Counts what it received. */
class EchoHidDevice final : public VirtualHidDevice
{
public:
    explicit EchoHidDevice(VirtualHidDescription description);
    WriteOutcome onOutputReport(const std::uint8_t* report, std::size_t length) override;

    /** When false, reports are still taken but not answered. */
    void setAnswering(bool answer) { answering.store(answer); }
    /** Every report the host wrote, oldest first. */
    std::vector<std::vector<std::uint8_t>> received() const;

private:
    std::atomic<bool> answering{true};
    mutable std::mutex receivedLock;
    std::vector<std::vector<std::uint8_t>> reports;
};

class SimulatedHidBus final : public HidBackend
{
public:
    SimulatedHidBus();
    /** Unplugs whatever is still plugged. Monitors and handles of this bus
        must be gone or stay unused. */
    ~SimulatedHidBus() override;

    /** Plugs a device in; returns its new path. A device is on one bus at a
        time; plugging a plugged device returns its current path. */
    std::string plug(std::shared_ptr<VirtualHidDevice> device);
    /** Unplugs: open handles fail from now on (ENODEV), monitors report the
        removal. Does nothing for a device that is not plugged here. */
    void unplug(VirtualHidDevice& device);
    /** Plugged devices, in plugging order. */
    std::vector<std::shared_ptr<VirtualHidDevice>> devices() const;

    // HidBackend
    std::vector<HidInterfaceInfo> enumerate() override;
    HidHandlePtr open(const std::string& path, HidShare share, int* error = nullptr) override;
    std::unique_ptr<HidMonitor> startMonitor(HidMonitorCallback callback,
                                             int* error = nullptr) override;

    /** Calls of enumerate() so far (lets tests see that nothing is cached). */
    int enumerationCount() const { return enumerations.load(); }

private:
    std::shared_ptr<SimulatedHidBusState> state;  // shared with handles and monitors
    std::atomic<int> enumerations{0};
};
} // namespace platform
