#include "rtx/hid/HidIoDevice.h"

#include "platform/ThreadPriority.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>
#include <system_error>
#include <vector>

std::uint32_t HidIoFailurePauseMs = 2000;
std::uint32_t HidIoThreadEndWaitMs = 10000;

namespace
{
// The system queues input reports for us while no read is pending; this many
// are asked for (the answer is kept, whatever it is).
constexpr std::uint32_t kWantedInputBuffers = 10;
constexpr std::uint32_t kUnknownInputBuffers = 2;

std::atomic<std::uint32_t> liveReports{ 0 };

HidIoReport* reportOf(GfListLink* link) { return reinterpret_cast<HidIoReport*>(link); }

/** Takes the oldest report off a queue; the caller holds the object's lock. */
HidIoReport* takeFirst(GfListLink* queue)
{
    GfListLink* first = GfListFirst(queue);
    if (first == nullptr)
        return nullptr;
    GfListRemove(first);
    return reportOf(first);
}

void freeQueue(GfListLink* queue)
{
    while (HidIoReport* report = takeFirst(queue))
        HidIoFreeReport(report);
}

void readerMain(HidIoDevice* device)
{
    platform::raiseCurrentThreadPriority(platform::ThreadPriority::highest);
    HidIoThreadBlock& self = device->reader;
    platform::Event* stops[] = { self.stop };
    const std::uint32_t length = device->inputReportLength;
    // One read stays pending at a time: the system keeps queuing input
    // reports for the handle while a finished one is handed on.
    while (!self.stop->isSignalled())
    {
        HidIoReport* report = HidIoAllocReport(length);
        if (report != nullptr)
        {
            report->count = 0;
            const platform::HidIoResult result =
                self.handle->readReport(HidIoReportBytes(report), length, platform::kWaitForever, stops, 1);
            if (result.status == platform::HidIoStatus::stopped)
            {
                HidIoFreeReport(report);
                break;
            }
            // Every report is handed on at the interface's input length, as
            // the frames expect. A device may send a report shorter than
            // that, which this system passes on as it came: its missing end
            // reads as zeros (a frame never continues past a short report's
            // data, and what follows a frame's end is not read).
            if (result.ok() && length != 0 && result.bytes != 0 && result.bytes <= length)
            {
                std::memset(HidIoReportBytes(report) + result.bytes, 0, length - result.bytes);
                report->count = length;
                {
                    std::lock_guard<std::mutex> guard(device->lock);
                    GfListAppend(&device->receiveQueue, &report->link);
                }
                if (device->reportReceived != nullptr)
                    device->reportReceived(device, device->user, HIDIO_MORE_DATA);
                continue;
            }
            HidIoFreeReport(report);
        }
        // A device that keeps failing is retried after a pause; a stop
        // request ends the pause at once.
        if (self.stop->wait(HidIoFailurePauseMs))
            break;
    }
    self.finished->signal();
}

void writerMain(HidIoDevice* device)
{
    platform::raiseCurrentThreadPriority(platform::ThreadPriority::highest);
    HidIoThreadBlock& self = device->writer;
    platform::Event* stops[] = { self.stop };
    platform::Event* waits[] = { self.stop, device->sendSignal };
    const std::uint32_t length = device->outputReportLength;
    std::vector<std::uint8_t> padded;
    while (!self.stop->isSignalled())
    {
        HidIoReport* report;
        {
            std::lock_guard<std::mutex> guard(device->lock);
            report = takeFirst(&device->sendQueue);
        }
        if (report == nullptr)
        {
            const int woken = platform::waitAny(waits, 2, platform::kWaitForever);
            if (woken != 1)
                break;  // stop, or events that cannot be waited on
            continue;
        }

        // The interface takes whole output reports: a shorter buffer goes out
        // zero-padded rather than with bytes from past its end.
        const std::uint32_t toWrite = std::max<std::uint32_t>(length, report->count);
        const std::uint8_t* bytes = HidIoReportBytes(report);
        if (toWrite > report->capacity)
        {
            padded.assign(toWrite, 0);
            std::memcpy(padded.data(), bytes, report->capacity);
            bytes = padded.data();
        }
        const platform::HidIoResult result = self.handle->writeReport(bytes, toWrite, platform::kWaitForever, stops, 1);
        HidIoFreeReport(report);  // a failed write is not retried
        if (result.status == platform::HidIoStatus::stopped)
            break;
        if (!result.ok() && self.stop->wait(HidIoFailurePauseMs))
            break;
    }
    self.finished->signal();
}

bool makeEvents(HidIoThreadBlock& block, HidIoDevice* owner, const platform::HidHandlePtr& handle)
{
    block.owner = owner;
    block.handle = handle;
    block.stop = new (std::nothrow) platform::Event(platform::Event::Reset::manual);
    block.finished = new (std::nothrow) platform::Event(platform::Event::Reset::manual);
    return block.stop != nullptr && block.stop->valid() && block.finished != nullptr && block.finished->valid();
}

bool startThread(HidIoThreadBlock& block, void (*main)(HidIoDevice*))
{
    try
    {
        block.thread = std::thread(main, block.owner);
        return true;
    }
    catch (const std::system_error&)
    {
        return false;
    }
}

/** Asks a thread to end and waits for it; false when it did not end in time. */
bool endThread(HidIoThreadBlock& block)
{
    if (block.stop == nullptr)
        return true;
    block.stop->signal();
    if (!block.thread.joinable())
        return true;
    if (block.finished->wait(HidIoThreadEndWaitMs))
    {
        block.thread.join();
        return true;
    }
    block.thread.detach();
    return false;
}

void deleteEvents(HidIoThreadBlock& block)
{
    delete block.stop;
    delete block.finished;
    block.stop = nullptr;
    block.finished = nullptr;
    block.handle.reset();
}
} // namespace

HidIoReport* HidIoAllocReport(std::uint32_t length)
{
    void* block = std::calloc(1, sizeof(HidIoReport) + length);
    if (block == nullptr)
        return nullptr;
    auto* report = static_cast<HidIoReport*>(block);
    GfListInit(&report->link);
    report->count = length;
    report->offset = 0;
    report->capacity = length;
    liveReports.fetch_add(1, std::memory_order_relaxed);
    return report;
}

void HidIoFreeReport(HidIoReport* report)
{
    if (report == nullptr)
        return;
    liveReports.fetch_sub(1, std::memory_order_relaxed);
    std::free(report);
}

std::uint32_t HidIoLiveReports() { return liveReports.load(std::memory_order_relaxed); }

std::uint32_t HidIoInit(const platform::HidHandlePtr& handle, HidIoReportCallback reportReceived,
                        std::uintptr_t user, HidIoDevice** out)
{
    if (out != nullptr)
        *out = nullptr;
    auto* device = new (std::nothrow) HidIoDevice{};
    if (device == nullptr)
        return HIDIO_NO_MEMORY;
    GfListInit(&device->receiveQueue);
    GfListInit(&device->sendQueue);
    device->handle = handle;
    device->reportReceived = reportReceived;
    device->user = user;

    platform::HidCapabilities caps;
    if (handle == nullptr || handle->getCapabilities(caps) != 0)
    {
        HidIoClose(device);
        return HIDIO_NO_CAPS;
    }
    device->inputReportLength = caps.inputReportLength;
    device->outputReportLength = caps.outputReportLength;
    device->inputReportId = caps.inputReportId;
    device->outputReportId = caps.outputReportId;

    handle->setInputBufferCount(kWantedInputBuffers);
    std::uint32_t buffers = 0;
    device->inputBufferCount = handle->getInputBufferCount(buffers) == 0 ? buffers : kUnknownInputBuffers;

    // Without either thread the object would never move a report: refuse it
    // whole rather than hand out half of one.
    device->sendSignal = new (std::nothrow) platform::Event(platform::Event::Reset::automatic);
    const bool eventsMade = device->sendSignal != nullptr && device->sendSignal->valid()
                            && makeEvents(device->reader, device, handle) && makeEvents(device->writer, device, handle);
    if (!eventsMade || !startThread(device->reader, &readerMain) || !startThread(device->writer, &writerMain))
    {
        HidIoClose(device);
        return HIDIO_NO_MEMORY;
    }
    if (out != nullptr)
        *out = device;
    else
        HidIoClose(device);
    return HIDIO_SUCCESS;
}

std::uint32_t HidIoInputReport(HidIoDevice* device, std::uint8_t* buffer, std::uint32_t length)
{
    if (device == nullptr)
        return HIDIO_NO_OBJECT;
    if (length > device->inputReportLength)
        return HIDIO_BAD_LENGTH;
    std::lock_guard<std::mutex> guard(device->lock);
    HidIoReport* report = takeFirst(&device->receiveQueue);
    if (report == nullptr)
        return HIDIO_NOTHING_QUEUED;
    const std::uint32_t left = report->count > report->offset ? report->count - report->offset : 0;
    const std::uint32_t copied = std::min(length, left);
    if (copied != 0 && buffer != nullptr)
        std::memcpy(buffer, HidIoReportBytes(report) + report->offset, copied);
    report->offset += copied;
    HidIoFreeReport(report);  // also when it was not taken out in full
    return GfListIsEmpty(&device->receiveQueue) ? HIDIO_SUCCESS : HIDIO_MORE_DATA;
}

std::uint32_t HidIoOutputReport(HidIoDevice* device, HidIoReport* report)
{
    if (device == nullptr)
    {
        HidIoFreeReport(report);
        return HIDIO_NO_OBJECT;
    }
    if (report == nullptr)
        return HIDIO_SUCCESS;
    {
        std::lock_guard<std::mutex> guard(device->lock);
        GfListAppend(&device->sendQueue, &report->link);
    }
    device->sendSignal->signal();
    return HIDIO_SUCCESS;
}

void HidIoClose(HidIoDevice* device)
{
    if (device == nullptr)
        return;
    const bool readerEnded = endThread(device->reader);
    const bool writerEnded = endThread(device->writer);
    if (!readerEnded || !writerEnded)
    {
        // A thread still runs on this object: leaving the object to it costs
        // its memory, freeing it would pull it from under the thread.
        return;
    }
    deleteEvents(device->reader);
    deleteEvents(device->writer);
    delete device->sendSignal;
    device->sendSignal = nullptr;
    {
        std::lock_guard<std::mutex> guard(device->lock);
        freeQueue(&device->receiveQueue);
        freeQueue(&device->sendQueue);
    }
    delete device;
}
