#pragma once
// HID access of the wired update path: finding a product's interface by the
// "vid_%04x&pid_%04x" text, opening it, and moving single reports with a time
// limit. Only the device thread of the wired path calls in here, one thread
// at a time, so nothing here is locked.
#include "platform/Hid.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

/** The completion limit of one report write or read. */
constexpr std::uint32_t kHidIoLimitMs = 2000;

/** A report write that the system has taken runs to its end there, and
    neither the limit above nor a stop request shortens it; the system gives
    up on it after this long. */
constexpr std::uint32_t kSystemWriteBoundMs = 5000;

/** One HID interface, open or closed. A copy owns its own duplicate of the
    system handle, so every copy closes independently. */
class HidDevice final
{
public:
    HidDevice() = default;
    ~HidDevice();
    /** Closes this one first, then takes duplicates of other's handle. */
    HidDevice(const HidDevice& other);
    HidDevice& operator=(const HidDevice& other);
    /** Hands the handle over; other is left closed. */
    HidDevice(HidDevice&& other) noexcept;
    HidDevice& operator=(HidDevice&& other) noexcept;

    /** Gives up the handle and empties path; version and outputReportLength
        keep their values. */
    void close();
    bool isOpen() const { return handle != nullptr; }

    /** The interface path as the enumeration returned it; empty when closed. */
    juce::String path;
    /** The release number (bcdDevice); 0 until read. */
    std::uint16_t version = 0;
    /** The open interface; null when closed. The system's I/O completion
        record of other platforms has no counterpart here: each call waits for
        its own completion. */
    platform::HidHandlePtr handle;
    /** Output report length, report id byte included; 0 = not read. */
    std::uint32_t outputReportLength = 0;

private:
    JUCE_LEAK_DETECTOR(HidDevice)
};

/** Searches the present interfaces for matchText (see the .cpp for the rules).
    0: none matches (or, with open, none could be opened); 1: another matching
    interface was found and, with open, device now holds it open; 2: device's
    own path is among the matching interfaces. Interfaces whose path is in
    skipped (if given) are passed over: those of an identical product that
    is not the one to work on. */
int findHidDevice(const juce::String& matchText, HidDevice& device, bool open,
                  const std::vector<std::string>* skipped = nullptr);

/** While one exists, every report write and read of the thread that made it
    gives up as soon as stop is signalled, instead of running into its limit.
    The device thread installs its stop request here, so that it can be
    stopped within a short wait even in the middle of a 2000 ms read. */
class ScopedHidStopEvent final
{
public:
    explicit ScopedHidStopEvent(platform::Event& stop);
    ~ScopedHidStopEvent();
    ScopedHidStopEvent(const ScopedHidStopEvent&) = delete;
    ScopedHidStopEvent& operator=(const ScopedHidStopEvent&) = delete;

private:
    platform::Event* const previous;
};

/** Sends one output report: reportId, then the payload, zero-padded to the
    device's output report length. Fails without I/O when that length is 0 or
    the payload does not fit behind the report id. */
bool writeReport(HidDevice& device, std::uint8_t reportId, const std::uint8_t* payload,
                 std::uint16_t length, std::uint32_t limitMs = kHidIoLimitMs);

/** Receives one 10-byte input report and hands back the 9 bytes behind its
    report id; on failure reply is left as it was. When error is given it gets
    0 on success, else an errno value: ETIMEDOUT for a read that ran into its
    limit, ECANCELED for one given up on a stop request, ENODEV once the
    device is gone, EBADF when it is closed. */
bool readReport(HidDevice& device, std::uint8_t* reply9, std::uint32_t limitMs = kHidIoLimitMs,
                int* error = nullptr);

/** Closes and forgets the openHidDevices() entry with device's path, if any. */
void closeRegisteredDevice(const HidDevice& device);

/** Every interface the most recent opening search opened (plus a copy of the
    caller's device when that search found it still present). */
std::vector<HidDevice>& openHidDevices();

/** The diagnostic hook of the wired path: printf rules, formatted into 200
    bytes and dropped. */
void traceMessage(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
