#pragma once
// The HID bootloader protocol of the wired products.
//
// A product runs either its application or its bootloader and enumerates
// under a different product id in each: the bootloader under productId, the
// application under productId - 1. The updater reads the version of whichever
// is present, tells the application to restart into its bootloader, has the
// bootloader erase and program the flash page by page from the carried image,
// and restarts the application.
//
// Every operation blocks the calling thread (the device thread) until the
// device has answered or the time limits below have run out.
#include "usb/HidDevice.h"
#include "usb/Products.h"
#include "usb/VersionTriple.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CFirmwareUpdater
{
public:
    /** image is not owned and must outlive the updater; null makes every
        device operation fail. */
    CFirmwareUpdater(std::uint16_t productId, const std::uint8_t* image, std::uint32_t imageSize);
    /** The updater of a wired product: its bootloader's product id and its
        carried image, from its row of the product table. */
    explicit CFirmwareUpdater(const WiredProductFacts& product);
    virtual ~CFirmwareUpdater();

    //==============================================================================
    /** Erases and programs every page of the image; progress runs 0..100 and
        ends at 100 whenever the bootloader was reached. */
    virtual bool update(std::atomic<int>& progress);
    /** Tells the open application-mode device to restart into its bootloader.
        Leaves device closed. */
    virtual bool enterBootloader();
    /** Tells the open bootloader to restart the application. Leaves device closed. */
    bool restartApplication();

    /** Opens the device of one mode (if not open yet) and reads its version,
        in bootloader mode also its page size. */
    bool openDevice(bool applicationMode);
    bool readFirmwareVersion();
    bool readDeviceInfo();
    bool erasePage(std::uint16_t page);
    bool writePage(const std::uint8_t* bytes, std::uint16_t length);
    /** Reads replies until one answers command, dropping any other. */
    bool waitForReply(std::uint8_t command);
    void clearDeviceInfo();

    //==============================================================================
    /** Millisecond counter at which the device thread last told the application
        to restart into its bootloader during an update; 0 = not requested. */
    std::uint32_t resetRequestTime = 0;
    const std::uint8_t* image;
    HidDevice device;
    std::uint16_t vendorId;
    std::uint16_t productId;
    VersionTriple imageVersion;
    std::uint32_t imageSize;
    /** Version of the connected device; VersionTriple::none() when unknown. */
    VersionTriple firmwareVersion;
    /** Flash page size the bootloader reported; 0 = none. */
    std::uint16_t pageSize = 0;
    /** Interfaces of identical products that this updater leaves alone, so
        that it reaches one product among several alike. Set before a
        thread uses the updater. */
    std::vector<std::string> skippedPaths;
    /** The last reply; the first 9 bytes are filled by each read. */
    std::uint8_t reply[64] = {};

    //==============================================================================
    // What a caller that can say more than success or failure needs (the
    // command line; the pages show only the outcome). Any thread may read.

    /** Why the last update attempt failed. */
    enum class Failure
    {
        none,
        noBootloaderAnswer,      // the bootloader did not answer its version or information request
        unusablePageSize,        // its page size does not fit the image or the report
        eraseRefused,            // it refused to erase failedPage
        writeRefused,            // it refused the data of failedPage
        noAnswer,                // no answer to the erase or the data of failedPage
        bootloaderDidNotAppear,  // told to restart into its bootloader, it did not come back
        productDidNotAppear,     // the product was not there at all
        cancelled,               // cancelled before anything was erased
        // Written and restarted, but the version it runs was not confirmed:
        cameBackInBootloader,    // it came back in its bootloader
        cameBackWithOtherVersion,// it came back running firmwareVersion, not the carried one
        didNotComeBack,          // it did not come back (or could not be read) within the limit
        anotherProgramUpdating,  // not begun: another program of ours is updating a product
        productLeft              // it stopped answering while it was erased or written, and is gone
    };
    /** The last of the failures above: a new one goes before it or moves this. */
    static constexpr Failure lastFailure = Failure::productLeft;
    std::atomic<Failure> failure{ Failure::none };
    std::atomic<int> failedPage{ -1 };

    /** A new update attempt begins: no cancel, no failure, nothing erased. */
    void beginAttempt();
    /** Takes a cancel if this attempt has not erased anything yet; then no
        erase follows, and an attempt that has reached the bootloader
        restarts the application instead. False once erasing has begun. */
    bool cancelBeforeErasing();
    bool isCancelled() const { return eraseGate.load() == gateCancelled; }
    /** Whether this attempt has begun to erase the flash. */
    bool erasingBegun() const { return eraseGate.load() == gateErasing; }

    /** How long the protocol waits. Tests shorten the report limit, which is
        real time; the reply window runs on platform::tickCountMs(). */
    struct TimeLimits
    {
        std::uint32_t reportMs = kHidIoLimitMs;   // one report written or read
        std::uint32_t replyWindowMs = 10000;      // waiting for one reply
        /** Pause after a failed read: an unplugged device fails reads at
            once, and the window would otherwise be spent spinning. */
        std::uint32_t failedReadPauseMs = 100;
    };
    TimeLimits timeLimits;

    /** Receives every diagnostic text of the protocol after it has gone to
        traceMessage(). Empty in the program; tests set it while no device
        thread runs. */
    static std::function<void(const char* text)> traceObserver;
    /** Receives every value update() gives the progress integer, for the
        same purpose. */
    static std::function<void(int percent)> progressObserver;

    /** Emits a diagnostic text of the wired path: to traceMessage(), then to
        traceObserver. */
    static void trace(const char* format, ...)
#if defined(__GNUC__)
        __attribute__((format(printf, 1, 2)))
#endif
        ;

private:
    bool sendCommand(std::uint8_t reportId, std::uint8_t command, std::uint16_t argument = 0);
    bool restart(std::uint8_t reportId, unsigned traceValue);
    static void setProgress(std::atomic<int>& progress, int percent);

    static constexpr int gateOpen = 0, gateCancelled = 1, gateErasing = 2;
    /** Decides between a cancel and the first erase, whichever comes first. */
    std::atomic<int> eraseGate{ gateOpen };

    /** The information reply's two values that this program does not use,
        kept so that they are reset together with pageSize. */
    std::uint16_t bootloaderVersionWord = 0;
    std::uint16_t deviceInfoValue = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(CFirmwareUpdater)
};
