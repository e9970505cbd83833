/*
 * Finds HID interfaces by a text in their identity, keeps the opened ones in a process-wide list,
 * and moves single reports through a device's handle. An opening search rebuilds that list and
 * gives the caller a duplicate of the first new match it opened, so list and caller close
 * independently. Report calls pass on a time limit and the stop event that ScopedHidStopEvent has
 * set for the calling thread.
 */
#include "usb/HidDevice.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>

namespace
{
/** The stop request the calling thread's report I/O gives up on, if any. */
thread_local platform::Event* threadStopEvent = nullptr;

/** Interface paths are searched over this many leading characters. */
constexpr std::size_t kSearchedPathChars = 260;

platform::HidHandlePtr duplicateOf(const platform::HidHandlePtr& handle)
{
    return handle != nullptr ? handle->duplicate() : nullptr;
}
} // namespace

// ----------------------------------------------------------------------------
// HidDevice

HidDevice::~HidDevice() { close(); }

// The members already hold their defaults here, so the close() inside the assignment finds no
// handle to give up.
HidDevice::HidDevice(const HidDevice& other) { *this = other; }

HidDevice& HidDevice::operator=(const HidDevice& other)
{
    // Closing first would close the source of a self-assignment.
    if (this == &other)
        return *this;
    close();
    handle = duplicateOf(other.handle);
    // A copy whose duplicate could not be made is closed, not open without
    // a handle.
    path = handle != nullptr ? other.path : juce::String();
    version = other.version;
    outputReportLength = other.outputReportLength;
    return *this;
}

HidDevice::HidDevice(HidDevice&& other) noexcept { *this = std::move(other); }

HidDevice& HidDevice::operator=(HidDevice&& other) noexcept
{
    if (this == &other)
        return *this;
    close();
    handle = std::move(other.handle);
    path = std::move(other.path);
    // Emptied explicitly so that other reads as closed, whatever the moves left in it.
    other.handle.reset();
    other.path.clear();
    version = other.version;
    outputReportLength = other.outputReportLength;
    return *this;
}

void HidDevice::close()
{
    if (handle != nullptr)
    {
        handle->close();
        handle.reset();
    }
    path.clear();
}

// ----------------------------------------------------------------------------
// The list of interfaces the last opening search opened

std::vector<HidDevice>& openHidDevices()
{
    // The leak detector's counter must outlive the list, whose entries are
    // closed at exit: making one HidDevice first constructs the counter
    // first, and statics are destroyed in reverse order.
    static const bool counterFirst = [] {
        HidDevice first;
        return first.version == 0;
    }();
    static std::vector<HidDevice> devices;
    juce::ignoreUnused(counterFirst);
    return devices;
}

void closeRegisteredDevice(const HidDevice& device)
{
    auto& devices = openHidDevices();
    const auto it = std::find_if(devices.begin(), devices.end(),
                                 [&](const HidDevice& entry) { return entry.path == device.path; });
    if (it == devices.end())
        return;
    // This closes the list's own duplicate; a device held elsewhere under the same path keeps its
    // handle.
    it->close();
    devices.erase(it);
}

// ----------------------------------------------------------------------------
// Search

int findHidDevice(const juce::String& matchText, HidDevice& device, bool open,
                  const std::vector<std::string>* skipped)
{
    auto& backend = platform::hidBackend();
    auto& devices = openHidDevices();
    if (open)
    {
        // The caller's device has its own handle, so emptying the list does not close it.
        for (auto& entry : devices)
            entry.close();
        devices.clear();
    }

    const std::string match = matchText.toStdString();
    int result = 0;
    HidDevice candidate;
    bool haveCandidate = false;

    for (const auto& info : backend.enumerate())
    {
        // Only this side is lowered, so matchText must arrive in lower case: product id 27 has to
        // read pid_001b, not pid_001B. Text beyond the first 260 characters is not found.
        const std::string searched = platform::toLowerAscii(info.identity.substr(0, kSearchedPathChars));
        if (searched.find(match) == std::string::npos)
            continue;
        if (skipped != nullptr && std::find(skipped->begin(), skipped->end(), info.path) != skipped->end())
            continue;

        const juce::String path(juce::CharPointer_UTF8(info.path.c_str()));
        if (path == device.path)
        {
            // Once set, 2 is kept whatever follows, so the order of the interfaces does not
            // matter. The loop still goes on, to put the remaining matches into the list.
            result = 2;
            if (open)
                devices.push_back(device);
            continue;
        }

        bool opened = false;
        if (open)
        {
            if (auto handle = backend.open(info.path, platform::HidShare::shared))
            {
                opened = true;
                HidDevice found;
                found.path = path;
                found.handle = std::move(handle);
                platform::HidCapabilities caps;
                // A failed query does not reject the interface: the length stays 0, which makes
                // writeReport() refuse later, and a version that cannot be read stays 0.
                if (found.handle->getCapabilities(caps) == 0)
                    found.outputReportLength = caps.outputReportLength;
                traceMessage("report size %d", static_cast<int>(found.outputReportLength));
                platform::HidAttributes attributes;
                if (found.handle->getAttributes(attributes) == 0)
                    found.version = attributes.versionNumber;
                // The list and the candidate each copy found, and with it take their own duplicate
                // of the handle.
                devices.push_back(found);
                if (!haveCandidate)
                {
                    candidate = found;
                    haveCandidate = true;
                }
            }
        }
        // An interface that fails to open does not count. If the first of two matches fails and
        // the second opens, the result is 1 and device becomes the second.
        if (result != 2 && (!open || opened))
            result = 1;
    }

    // With result 2 the caller keeps its present handle. Otherwise the old one is given up even if
    // nothing was found, so a device that has vanished ends closed with an empty path.
    if (open && result != 2)
    {
        device.close();
        if (haveCandidate)
            device = candidate;
    }
    return result;
}

// ----------------------------------------------------------------------------
// Report I/O

ScopedHidStopEvent::ScopedHidStopEvent(platform::Event& stop) : previous(threadStopEvent)
{
    threadStopEvent = &stop;
}

// Putting back the previous event lets scopes nest. The pointer is thread-local, so the scope must
// end on the thread that made it.
ScopedHidStopEvent::~ScopedHidStopEvent() { threadStopEvent = previous; }

bool writeReport(HidDevice& device, std::uint8_t reportId, const std::uint8_t* payload, std::uint16_t length,
                 std::uint32_t limitMs)
{
    // Ruling out 0 first also keeps the subtraction below from wrapping. With an output length of
    // 65, a payload of 64 bytes passes and one of 65 is refused.
    if (device.outputReportLength == 0 || device.handle == nullptr)
        return false;
    // A payload that does not fit behind the report id would be cut; sending
    // a shortened flash page is worse than sending nothing.
    if (length > device.outputReportLength - 1 || (length > 0 && payload == nullptr))
        return false;

    std::vector<std::uint8_t> report(device.outputReportLength, 0);
    report[0] = reportId;
    // A null payload gets this far only with length 0, and then nothing is read from it.
    std::copy_n(payload, length, report.begin() + 1);
    platform::Event* const stops[] = { threadStopEvent };
    // Without a stop event the array holds a null entry, and the count of 0 leaves it out.
    const int stopCount = threadStopEvent != nullptr ? 1 : 0;
    return device.handle->writeReport(report.data(), report.size(), limitMs, stops, stopCount).ok();
}

bool readReport(HidDevice& device, std::uint8_t* reply9, std::uint32_t limitMs, int* error)
{
    int ignored = 0;
    // Binding to a local when error is null lets every path below store its result without a
    // check.
    int& result = error != nullptr ? *error : ignored;
    if (device.handle == nullptr || reply9 == nullptr)
    {
        result = EBADF;
        return false;
    }

    std::uint8_t report[10] = {};
    platform::Event* const stops[] = { threadStopEvent };
    const int stopCount = threadStopEvent != nullptr ? 1 : 0;
    const auto io = device.handle->readReport(report, sizeof report, limitMs, stops, stopCount);
    if (!io.ok())
    {
        // A stop and a timeout get their own codes, so a caller can tell them from a device error.
        // A failure that carries no error number becomes EIO, because 0 would read as success.
        if (io.status == platform::HidIoStatus::stopped)
            result = ECANCELED;
        else if (io.status == platform::HidIoStatus::timedOut)
            result = ETIMEDOUT;
        else
            result = io.error != 0 ? io.error : EIO;
        return false;
    }
    result = 0;
    // A shorter report leaves zeros behind its end, never stale bytes.
    std::copy_n(report + 1, 9, reply9);
    return true;
}

// ----------------------------------------------------------------------------
// Diagnostics

void traceMessage(const char* format, ...)
{
    // Longer text is cut to 199 characters plus the terminator, so an oversized message cannot
    // overrun the buffer.
    char text[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    juce::ignoreUnused(text);
}
