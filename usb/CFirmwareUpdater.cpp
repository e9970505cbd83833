#include "usb/CFirmwareUpdater.h"

#include "platform/Clock.h"
#include "platform/Hid.h"
#include "usb/VendorId.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace
{
// Output report ids.
constexpr std::uint8_t applicationCommandReport = 0;
constexpr std::uint8_t bootloaderCommandReport = 2;
constexpr std::uint8_t pageDataReport = 3;

// Command bytes, echoed in reply byte 0.
constexpr std::uint8_t restartCommand = 'R';
constexpr std::uint8_t eraseCommand = 'E';
constexpr std::uint8_t infoCommand = 'I';
constexpr std::uint8_t versionCommand = 'V';
constexpr std::uint8_t pageDataReply = 'P';

// Reply byte 1.
constexpr std::uint8_t accepted = 'A';
constexpr std::uint8_t refused = 'N';
constexpr std::uint8_t noVersion = 'E';

constexpr std::size_t commandLength = 9;  // command byte and eight argument bytes

std::uint16_t wordAt(const std::uint8_t* bytes) { return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8)); }
} // namespace

std::function<void(const char*)> CFirmwareUpdater::traceObserver;
std::function<void(int)> CFirmwareUpdater::progressObserver;

CFirmwareUpdater::CFirmwareUpdater(std::uint16_t productIdToUse, const std::uint8_t* imageToUse,
                                   std::uint32_t imageSizeToUse)
    : image(imageToUse),
      vendorId(kVarnokVendorId),
      productId(productIdToUse),
      imageSize(imageSizeToUse)
{
    // The version word sits in a slot the vector table leaves free.
    if (image != nullptr && imageSize >= 34)
        imageVersion = decodeVersionWord(wordAt(image + 32));
    firmwareVersion = VersionTriple::none();
}

CFirmwareUpdater::CFirmwareUpdater(const WiredProductFacts& product)
    : CFirmwareUpdater(product.bootloaderProductId, product.carriedImage().data,
                       static_cast<std::uint32_t>(product.carriedImage().size))
{
}

CFirmwareUpdater::~CFirmwareUpdater()
{
    firmwareVersion = VersionTriple::none();
    pageSize = 0;
    resetRequestTime = 0;
}

//==============================================================================
void CFirmwareUpdater::trace(const char* format, ...)
{
    char text[200];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    traceMessage("%s", text);
    if (traceObserver)
        traceObserver(text);
}

void CFirmwareUpdater::setProgress(std::atomic<int>& progress, int percent)
{
    progress = percent;
    if (progressObserver)
        progressObserver(percent);
}

bool CFirmwareUpdater::sendCommand(std::uint8_t reportId, std::uint8_t command, std::uint16_t argument)
{
    std::uint8_t payload[commandLength] = { command, static_cast<std::uint8_t>(argument & 0xFF),
                                            static_cast<std::uint8_t>(argument >> 8) };
    return writeReport(device, reportId, payload, commandLength, timeLimits.reportMs);
}

bool CFirmwareUpdater::waitForReply(std::uint8_t command)
{
    const auto start = platform::tickCountMs();
    while (platform::tickCountMs() - start < timeLimits.replyWindowMs)
    {
        // A device thread that is asked to stop would otherwise be killed
        // while it waits here.
        if (juce::Thread::currentThreadShouldExit())
            return false;

        std::memset(reply, 0, sizeof reply);
        int error = 0;
        if (!readReport(device, reply, timeLimits.reportMs, &error))
        {
            trace("GetHidReply failed");
            // An unplugged device answers nothing more: waiting out the
            // window would only delay the result page.
            if (error == ENODEV || error == EBADF || error == ECANCELED)
                return false;
            platform::sleepMs(timeLimits.failedReadPauseMs);
            continue;
        }
        if (reply[0] == command)
            return true;
        // A late answer to an earlier command: skip it.
    }
    return false;
}

void CFirmwareUpdater::clearDeviceInfo()
{
    pageSize = 0;
    bootloaderVersionWord = 0;
    deviceInfoValue = 0;
    firmwareVersion = VersionTriple::none();
}

//==============================================================================
bool CFirmwareUpdater::openDevice(bool applicationMode)
{
    if (image == nullptr)
        return false;

    if (!device.isOpen())
    {
        clearDeviceInfo();
        const auto modeProductId = static_cast<std::uint16_t>(applicationMode ? productId - 1 : productId);
        findHidDevice(juce::String(platform::hidMatchText(vendorId, modeProductId)), device, true, &skippedPaths);
    }
    if (!device.isOpen())
        return false;

    clearDeviceInfo();
    if (applicationMode)
    {
        // The application tells its version through the USB release number.
        firmwareVersion = decodeVersionWord(device.version);
        return true;
    }
    return readFirmwareVersion() && readDeviceInfo();
}

bool CFirmwareUpdater::readFirmwareVersion()
{
    if (!sendCommand(bootloaderCommandReport, versionCommand) || !waitForReply(versionCommand))
    {
        trace("GetFwVersion failed");
        return false;
    }
    if (reply[1] == accepted)
        firmwareVersion = decodeVersionWord(wordAt(reply + 2));
    else if (reply[1] == noVersion)
        firmwareVersion = VersionTriple::none();
    return true;
}

bool CFirmwareUpdater::readDeviceInfo()
{
    if (!sendCommand(bootloaderCommandReport, infoCommand) || !waitForReply(infoCommand))
        return false;
    bootloaderVersionWord = wordAt(reply + 2);
    pageSize = wordAt(reply + 4);
    deviceInfoValue = wordAt(reply + 6);
    return true;
}

bool CFirmwareUpdater::erasePage(std::uint16_t page)
{
    trace("Erase page %u", static_cast<unsigned>(page));
    if (sendCommand(bootloaderCommandReport, eraseCommand, page) && waitForReply(eraseCommand))
    {
        if (reply[1] == accepted)
            return true;
        if (reply[1] == refused)
            trace("Erase page %u - NAK", static_cast<unsigned>(page));
    }
    trace("Erase failed");
    return false;
}

bool CFirmwareUpdater::writePage(const std::uint8_t* bytes, std::uint16_t length)
{
    if (writeReport(device, pageDataReport, bytes, length, timeLimits.reportMs) && waitForReply(pageDataReply)
        && reply[1] == accepted)
        return true;
    trace("Write failed");
    return false;
}

//==============================================================================
void CFirmwareUpdater::beginAttempt()
{
    eraseGate = gateOpen;
    failure = Failure::none;
    failedPage = -1;
}

bool CFirmwareUpdater::cancelBeforeErasing()
{
    int expected = gateOpen;
    return eraseGate.compare_exchange_strong(expected, gateCancelled) || expected == gateCancelled;
}

bool CFirmwareUpdater::update(std::atomic<int>& progress)
{
    if (image == nullptr)
        return false;

    const bool opened = openDevice(false);
    if (!opened || pageSize == 0)
    {
        failure = opened ? Failure::unusablePageSize : Failure::noBootloaderAnswer;
        setProgress(progress, 100);
        return false;
    }

    // Only whole pages go out, each in one report behind its report id: an
    // image that is not a whole number of pages, or a page that does not fit
    // the report, would leave flash unwritten or cut short. Refuse before
    // erasing anything rather than leave the device half programmed.
    const std::uint32_t pages = imageSize / pageSize;
    if (imageSize % pageSize != 0 || pages > 0xFFFF || pageSize + 1u > device.outputReportLength)
    {
        trace("Page size %u does not fit the image or the report", static_cast<unsigned>(pageSize));
        failure = Failure::unusablePageSize;
        setProgress(progress, 100);
        return false;
    }

    // Nothing has been erased yet: a cancel that came first still holds, and
    // the product goes back to the application it still has whole.
    int expected = gateOpen;
    if (!eraseGate.compare_exchange_strong(expected, gateErasing))
    {
        restartApplication();
        failure = Failure::cancelled;
        setProgress(progress, 100);
        return false;
    }

    const auto pageCount = static_cast<std::uint16_t>(pages);
    bool ok = true;
    for (std::uint16_t i = 0; i < pageCount && ok; ++i)
    {
        ok = erasePage(i);
        if (!ok)
            failure = reply[0] == eraseCommand && reply[1] == refused ? Failure::eraseRefused : Failure::noAnswer;
        else if (!(ok = writePage(image + static_cast<std::size_t>(i) * pageSize, pageSize)))
            failure = reply[0] == pageDataReply ? Failure::writeRefused : Failure::noAnswer;
        if (!ok)
            failedPage = i;
        setProgress(progress, static_cast<int>(static_cast<float>(i + 1) * 100.0f / static_cast<float>(pageCount)));
    }
    setProgress(progress, 100);
    return ok;
}

bool CFirmwareUpdater::restart(std::uint8_t reportId, unsigned traceValue)
{
    bool ok = false;
    if (device.isOpen())
    {
        trace("Reset %u", traceValue);
        ok = sendCommand(reportId, restartCommand) && waitForReply(restartCommand) && reply[1] == accepted;
        if (!ok)
            trace("Reset failed");
    }
    // The device re-enumerates in its other mode: nothing of this interface
    // stays useful.
    closeRegisteredDevice(device);
    device.close();
    return ok;
}

bool CFirmwareUpdater::enterBootloader() { return restart(applicationCommandReport, 1); }

bool CFirmwareUpdater::restartApplication() { return restart(bootloaderCommandReport, 0); }
