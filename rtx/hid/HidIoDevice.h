#pragma once
// Report I/O of one open HID interface: a reader thread that keeps a read
// pending and queues every whole input report that arrives, and a writer
// thread that writes the output reports queued for it, oldest first.
//
// The transport makes one object per candidate interface (HidIoInit), takes
// received reports (HidIoInputReport), queues reports to send
// (HidIoOutputReport) and ends the object (HidIoClose). The object borrows
// the interface's handle from the arrival detector and never closes it; once
// the detector has closed it, reads and writes fail and both threads retry
// after a pause until the object is closed.
//
// Results are the codes below (the numbering is the one the transport's
// trace lines print).
//
// Threads: HidIoInputReport, HidIoOutputReport and HidIoClose are called by
// one thread (the transport's); the reader and writer threads meet it only at
// the two queues, under the object's lock, and through the report-received
// callback, which runs on the reader thread without any lock held.
#include "platform/Event.h"
#include "platform/Hid.h"
#include "rtx/gf/GfList.h"

#include <cstdint>
#include <mutex>
#include <thread>

// ---------------------------------------------------------------------------
// Result codes

constexpr std::uint32_t HIDIO_SUCCESS = 0;         // done; no more reports queued
constexpr std::uint32_t HIDIO_NO_OBJECT = 6;       // no object
constexpr std::uint32_t HIDIO_NO_MEMORY = 8;       // object, thread or event could not be made
constexpr std::uint32_t HIDIO_NO_CAPS = 14;        // the report facts could not be read
constexpr std::uint32_t HIDIO_BAD_LENGTH = 87;     // more asked for than an input report holds
constexpr std::uint32_t HIDIO_MORE_DATA = 234;     // done; more reports are queued
constexpr std::uint32_t HIDIO_NOTHING_QUEUED = 259; // no report queued

// ---------------------------------------------------------------------------
// Report buffers

/** One report in one heap block: the header, then `capacity` report bytes. */
struct HidIoReport
{
    GfListLink link;        // first member: queues link through it
    std::uint32_t count;    // bytes read (received) or the report length (to send)
    std::uint32_t offset;   // bytes already taken out by HidIoInputReport
    std::uint32_t capacity; // bytes that follow the header
};

/** A report buffer of `length` bytes, zeroed, count set to length; nullptr when memory is short. */
HidIoReport* HidIoAllocReport(std::uint32_t length);
void HidIoFreeReport(HidIoReport* report);
inline std::uint8_t* HidIoReportBytes(HidIoReport* report) { return reinterpret_cast<std::uint8_t*>(report + 1); }

/** Report buffers alive now (allocated and not yet freed), for checks that queues are emptied. */
std::uint32_t HidIoLiveReports();

// ---------------------------------------------------------------------------
// The object

struct HidIoDevice;

/** Told by the reader thread after it queued a report; code is always HIDIO_MORE_DATA. */
typedef void (*HidIoReportCallback)(HidIoDevice* device, std::uintptr_t user, std::uint32_t code);

/** One of the two threads of an object. */
struct HidIoThreadBlock
{
    HidIoDevice* owner;
    platform::HidHandlePtr handle;  // borrowed from the arrival detector
    std::thread thread;
    platform::Event* stop;          // manual reset: a stop request stays visible
    platform::Event* finished;      // signalled by the thread as its last act
};

struct HidIoDevice
{
    std::mutex lock;                      // guards both queues
    HidIoReportCallback reportReceived;   // may be null
    std::uintptr_t user;                  // passed to the callback
    std::uint16_t inputReportLength;      // report id byte included
    std::uint16_t outputReportLength;     // report id byte included
    std::uint32_t inputBufferCount;       // reports the system queues for us; 2 if unknown
    std::uint8_t inputReportId;
    std::uint8_t outputReportId;
    platform::HidHandlePtr handle;        // borrowed
    HidIoThreadBlock reader;
    GfListLink receiveQueue;              // HidIoReport, oldest first
    HidIoThreadBlock writer;
    platform::Event* sendSignal;          // auto reset: a report was queued for sending
    GfListLink sendQueue;                 // HidIoReport, oldest first
};

// ---------------------------------------------------------------------------
// Timing. Plain values read by the threads when they need them; tests shorten
// them instead of waiting for real seconds.

/** Pause of a thread after a failed read or write, cut short by a stop request. 2000 at start. */
extern std::uint32_t HidIoFailurePauseMs;
/** How long HidIoClose waits for each thread to end before leaving it running. 10000 at start. */
extern std::uint32_t HidIoThreadEndWaitMs;

// ---------------------------------------------------------------------------
// Operations

/** Makes the object for an open interface and starts its threads. Returns
    HIDIO_SUCCESS and the object in *device, HIDIO_NO_MEMORY, or HIDIO_NO_CAPS
    when the interface's report facts cannot be read (also for no handle). */
std::uint32_t HidIoInit(const platform::HidHandlePtr& handle, HidIoReportCallback reportReceived,
                        std::uintptr_t user, HidIoDevice** device);

/** Copies the oldest received report (length bytes of it) into buffer and
    drops it. HIDIO_SUCCESS or HIDIO_MORE_DATA when one was copied,
    HIDIO_NOTHING_QUEUED (buffer untouched), HIDIO_NO_OBJECT, HIDIO_BAD_LENGTH
    when length exceeds the input report length (nothing taken). */
std::uint32_t HidIoInputReport(HidIoDevice* device, std::uint8_t* buffer, std::uint32_t length);

/** Queues a report to send; the object takes it over. HIDIO_SUCCESS, or
    HIDIO_NO_OBJECT after freeing the report. */
std::uint32_t HidIoOutputReport(HidIoDevice* device, HidIoReport* report);

/** Stops both threads, frees every queued report and the object. The handle
    stays open. nullptr is accepted. */
void HidIoClose(HidIoDevice* device);
