#pragma once
// The wired path's worker: it polls every 100 ms for the product in its two
// USB modes and does all of the path's HID I/O.
//
// Watch mode reports the product's comings and goings and reads its version.
// Update mode brings the product into its bootloader, runs one update
// attempt and restarts the application.
#include "platform/Event.h"
#include "usb/CFirmwareUpdater.h"
#include "usb/HidDeviceThreadListener.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

/** Timing of the thread; the defaults are the product's. All of it runs on
    platform::tickCountMs()/sleepMs(), so a ManualClock drives it. */
struct HidDeviceThreadTiming
{
    std::uint32_t passMs = 100;
    /** After the application was told to restart into its bootloader:
        how long the bootloader is left to settle once it has appeared. */
    std::uint32_t bootloaderSettleMs = 2000;
    /** After the application was told to restart into its bootloader:
        how long the bootloader may take to appear before the attempt
        counts as failed. */
    std::uint32_t bootloaderArrivalLimitMs = 60000;
    /** When no product has been seen at all since the update began (it was
        unplugged just as the update was asked for): how long it may take
        to come back before the attempt counts as failed, so that the
        result page follows and the window can be closed. */
    std::uint32_t productArrivalLimitMs = 60000;
    /** After the bootloader was told to restart the application: how long
        the product may take to come back in its application mode and be
        read, before the update counts as not confirmed. */
    std::uint32_t readBackLimitMs = 30000;
};

/** How long stopping the thread may wait. A stop request ends the thread's
    waits at once, but not a report write that the system has taken: a
    thread killed there would go on using what its owner frees next. */
constexpr int kDeviceThreadStopLimitMs = static_cast<int>(kSystemWriteBoundMs) + 1000;

class HidDeviceThread final : public juce::Thread, private juce::Thread::Listener
{
public:
    enum Mode
    {
        watchMode = 1,
        updateMode = 2
    };

    using Timing = HidDeviceThreadTiming;

    HidDeviceThread(CFirmwareUpdater* updater, std::atomic<int>* progress, HidDeviceThreadListener* listener,
                    int mode, Timing timing = {});
    ~HidDeviceThread() override;

    void run() override;

    //==============================================================================
    CFirmwareUpdater* const updater;
    std::atomic<int>* const progress;
    HidDeviceThreadListener* const listener;
    const int mode;
    /** What the last probe of each mode saw; read by the pages. */
    std::atomic<bool> applicationModePresent{ false };
    std::atomic<bool> bootloaderModePresent{ false };
    /** Watch mode: another program of ours holds the products' lock, and
        the product is left alone (reported absent) until it lets go. */
    std::atomic<bool> anotherProgramUpdating{ false };

private:
    /** A stop request also ends the report write or read in progress. */
    void exitSignalSent() override;

    bool probe(bool applicationMode);
    /** After a failed write: a product that stopped answering and is gone
        failed as productLeft. */
    void noteWhetherProductLeft();
    /** Opens the product found in that mode; false if it cannot be opened. */
    bool openForWatch(bool applicationMode);
    void watchPass(bool& reported);
    /** True while another program holds the products' lock: whatever this
        thread had open is closed and the product reported absent. */
    bool leaveToAnotherProgram(bool& reported);
    /** True when the update attempt has ended (success tells how). */
    bool updatePass(bool& success);
    void settleBootloader();
    /** Waits for the restarted product and reads the version it runs; true
        when it is the carried one, else the updater's failure says why. */
    bool readVersionBack();

    const Timing timing;
    std::uint32_t updateStartTick = 0;
    platform::Event stopRequested{ platform::Event::Reset::manual };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(HidDeviceThread)
};
