#pragma once
// HID interfaces as the rest of the program sees them: enumeration, opening,
// facts from the device, single-report I/O, and arrival/removal watching.
//
// Two backends give the same operations and results: the system's own (hidraw
// nodes found through udev on Linux, HID device interfaces found through
// SetupAPI on Windows) and a simulated bus of virtual devices
// (platform/simulated/SimulatedHid.h) for the tests and the demo. Which one is in use
// is chosen at run time with selectHidBackend(); the code above platform/
// only ever talks to hidBackend().
//
// Error codes are errno values (ENOENT, EBUSY, ENODEV, EBADF, ...), 0 meaning
// success.
#include "platform/Event.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform
{
// ----------------------------------------------------------------------------
// Facts

/** One present HID interface, as the enumeration finds it. */
struct HidInterfaceInfo
{
    /** What open() takes; unique among present interfaces, stable while the
        interface is present (a device node such as /dev/hidraw3, a device
        interface path on Windows). */
    std::string path;
    /** A text that, once lower-cased, contains "vid_%04x&pid_%04x" with the
        interface's vendor and product id. Its letter case is not fixed:
        lower-case a copy before searching it. */
    std::string identity;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t releaseNumber = 0;  // the USB bcdDevice
    std::uint16_t usagePage = 0;      // of the first top-level collection; 0 if unknown
};

struct HidAttributes
{
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t versionNumber = 0;  // the USB bcdDevice
};

/** Report facts from the report descriptor. Lengths count the report id byte,
    which is always there (0 when the device uses no report ids); a direction
    without any report is 0 long. */
struct HidCapabilities
{
    std::uint16_t usagePage = 0;  // top-level collection
    std::uint16_t usage = 0;
    std::uint16_t inputReportLength = 0;
    std::uint16_t outputReportLength = 0;
    std::uint16_t featureReportLength = 0;
    /** Report id of the first input (output) value control, else of the first
        input (output) button control, else 0. */
    std::uint8_t inputReportId = 0;
    std::uint8_t outputReportId = 0;
};

// ----------------------------------------------------------------------------
// Report I/O results

enum class HidIoStatus
{
    done,      // the report went out / one report came in
    timedOut,  // the limit passed first; nothing was transferred
    stopped,   // one of the stop events was signalled first; nothing was transferred
    failed     // the system refused; error says why (ENODEV once unplugged, EBADF once closed)
};

struct HidIoResult
{
    HidIoStatus status = HidIoStatus::failed;
    int error = 0;            // errno value when failed; ETIMEDOUT when timed out
    std::size_t bytes = 0;    // bytes written or read when done
    int stopIndex = -1;       // which stop event, when stopped

    bool ok() const { return status == HidIoStatus::done; }
};

// ----------------------------------------------------------------------------
// Handles

class HidHandle;
/** Handles are shared so that an I/O thread that borrows one can never see it
    freed under it; close() ends the handle's use for every holder at once. */
using HidHandlePtr = std::shared_ptr<HidHandle>;

enum class HidShare
{
    shared,    // others may open the interface too
    exclusive  // fails with EBUSY while anyone else has it open, and keeps
               // others' opens out while held (see the backend for its reach)
};

/** One open HID interface. Every member may be called from any thread; one
    read and one write may be in progress at the same time (the I/O threads of
    one interface share a handle). */
class HidHandle
{
public:
    virtual ~HidHandle() = default;

    /** The path it was opened by. */
    virtual const std::string& path() const = 0;

    /** Another handle to the same open interface, closed independently (the
        equivalent of duplicating an OS handle). nullptr and *error set on
        failure, EBADF if this one is closed. */
    virtual HidHandlePtr duplicate(int* error = nullptr) = 0;

    /** Ends I/O in progress on this handle (it fails with EBADF) and releases
        the system's handle; later calls fail with EBADF. Idempotent. Waits
        until no call into the handle is still using the system's handle. */
    virtual void close() = 0;
    virtual bool isOpen() const = 0;

    // Facts. Each returns 0 or an errno value and leaves its output untouched
    // on failure.
    virtual int getAttributes(HidAttributes& out) = 0;
    virtual int getCapabilities(HidCapabilities& out) = 0;
    virtual int getManufacturerString(std::u16string& out) = 0;
    virtual int getProductString(std::u16string& out) = 0;
    virtual int getSerialNumberString(std::u16string& out) = 0;
    /** The USB string descriptor of this index (e.g. 82), in the device's
        first language. ENOENT when the device has none at that index. */
    virtual int getIndexedString(std::uint8_t index, std::u16string& out) = 0;

    /** The size of the system's queue of input reports for this handle.
        Both backends have 64 places, of which 63 can hold unread reports;
        a report that finds them all taken is dropped (the newest goes, the
        unread ones stay, as hidraw does). The size cannot be changed:
        setInputBufferCount() fails with ENOTSUP. */
    virtual int getInputBufferCount(std::uint32_t& out) = 0;
    virtual int setInputBufferCount(std::uint32_t count) = 0;

    /** Sends one output report: report[0] is the report id, the rest its data.
        Waits at most timeoutMs (kWaitForever: no limit) and gives up early
        when one of stopEvents is signalled (a stop event is only looked at,
        never reset or taken). A report that cannot go out whole goes out not
        at all. */
    virtual HidIoResult writeReport(const std::uint8_t* report, std::size_t length,
                                    std::uint32_t timeoutMs,
                                    Event* const* stopEvents = nullptr, int stopCount = 0) = 0;

    /** Receives exactly one input report into buffer, report id byte first
        (0 for devices that do not number their reports, as in writes); a
        longer report is cut to capacity, the rest of it is lost. Limit and
        stop events as for writeReport(). */
    virtual HidIoResult readReport(std::uint8_t* buffer, std::size_t capacity,
                                   std::uint32_t timeoutMs,
                                   Event* const* stopEvents = nullptr, int stopCount = 0) = 0;

protected:
    HidHandle() = default;
    HidHandle(const HidHandle&) = delete;
    HidHandle& operator=(const HidHandle&) = delete;
};

// ----------------------------------------------------------------------------
// Arrival and removal

enum class HidMonitorEvent
{
    removed = 0,
    arrived = 1,
    initialEnumerationDone = 2
};

/** Called on the monitor's own thread. info is null for
    initialEnumerationDone; for removed it holds what was known at arrival.
    The callback must not destroy its monitor. */
using HidMonitorCallback = std::function<void(HidMonitorEvent event, const HidInterfaceInfo* info)>;

/** A running watcher. It first reports one "arrived" per interface present,
    then "initialEnumerationDone" once, then every arrival and removal as it
    happens; each path arrives at most once until it is removed. Destroying
    it stops the thread and joins it; nothing is reported after that (in
    particular no removals for what is still present). */
class HidMonitor
{
public:
    virtual ~HidMonitor() = default;

protected:
    HidMonitor() = default;
    HidMonitor(const HidMonitor&) = delete;
    HidMonitor& operator=(const HidMonitor&) = delete;
};

// ----------------------------------------------------------------------------
// Backends

class HidBackend
{
public:
    virtual ~HidBackend() = default;

    /** Every HID interface present now, in a stable order; nothing cached. */
    virtual std::vector<HidInterfaceInfo> enumerate() = 0;

    /** Opens an interface for reading and writing. nullptr and *error set
        on failure (ENOENT no such interface, EBUSY held exclusively
        elsewhere, EACCES no access rights, ...). */
    virtual HidHandlePtr open(const std::string& path, HidShare share, int* error = nullptr) = 0;

    /** Starts a watcher thread; nullptr and *error set on failure. */
    virtual std::unique_ptr<HidMonitor> startMonitor(HidMonitorCallback callback,
                                                     int* error = nullptr) = 0;

protected:
    HidBackend() = default;
    HidBackend(const HidBackend&) = delete;
    HidBackend& operator=(const HidBackend&) = delete;
};

/** The system's backend (platform/linux/ or platform/windows/, whichever the
    program was built for). Lives for the whole process. */
HidBackend& systemHidBackend();

/** The backend the program uses; the real one unless another was selected. */
HidBackend& hidBackend();

/** Makes backend the one hidBackend() returns, from now on, for every thread.
    The backend must outlive its selection. */
void selectHidBackend(HidBackend& backend);

/** Selects a backend for its lifetime and restores the earlier one after. */
class ScopedHidBackend final
{
public:
    explicit ScopedHidBackend(HidBackend& backend);
    ~ScopedHidBackend();
    ScopedHidBackend(const ScopedHidBackend&) = delete;
    ScopedHidBackend& operator=(const ScopedHidBackend&) = delete;

private:
    HidBackend& previous;
};

// ----------------------------------------------------------------------------
// Helpers

/** ASCII lower case of a text (other bytes unchanged). */
std::string toLowerAscii(std::string text);

/** "vid_%04x&pid_%04x" for the given ids. */
std::string hidMatchText(std::uint16_t vendorId, std::uint16_t productId);
} // namespace platform
