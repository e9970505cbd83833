#pragma once
// The wired update path's single point of contact for the application and
// the pages. For the product the user chose it builds the product's updater
// and runs one HidDeviceThread, in watch mode or in update mode; the thread's
// reports reach the pages on the message thread.
//
// All operations are for the message thread. The fields below that the
// thread writes are atomics read by page timers; there are no locks.
#include "usb/CFirmwareUpdater.h"
#include "usb/DeviceManagerListener.h"
#include "usb/HidDeviceThread.h"
#include "usb/HidDeviceThreadListener.h"

#include "platform/UpdateHold.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

class DeviceManager final : public juce::DeletedAtShutdown,
                            public HidDeviceThreadListener,
                            public juce::AsyncUpdater
{
public:
    enum State
    {
        idle = 0,
        watching = 1,
        updating = 2
    };

    /** Use getInstance(); constructing one directly is for tests. */
    DeviceManager();
    ~DeviceManager() override;

    JUCE_DECLARE_SINGLETON(DeviceManager, true)

    //==============================================================================
    /** Builds the product's updater and starts watching for it. False, with
        nothing changed, for a product without a USB updater. */
    bool startWatching(const juce::String& productName);
    /** Starts the update thread; without an updater nothing runs. From here
        until the update has ended, the products' lock and the system's sleep
        inhibitor are held (platform/UpdateHold.h). When another program of
        ours holds the lock, nothing starts: the update ends at once as
        failed, with the updater's failure anotherProgramUpdating. */
    void startUpdate();
    /** Cancels the running update if it has not erased anything yet: the
        product is left with the application it has (one that had reached
        its bootloader for the update is restarted into it), and the update
        ends as failed, with updateCancelled() true. False, changing
        nothing, once erasing has begun or when no update runs. */
    bool cancelUpdate();
    /** Whether the last update ended because it was cancelled. */
    bool updateCancelled() const;
    /** Stops the thread and deletes it. The wait is short unless the thread
        is inside a report write, which it is never killed in. */
    void stopDeviceThread();

    //==============================================================================
    int state = idle;
    /** The watched product's catalogue name; cleared when its thread stops. */
    juce::String productName;
    std::unique_ptr<CFirmwareUpdater> updater;
    /** The catalogue name of the product the updater was made for: what the
        system is told an update is for, also once the watch has stopped. */
    juce::String updaterProductName;
    std::unique_ptr<HidDeviceThread> thread;
    /** -1 before an update has begun, 0..100 during it, 100 once it has ended. */
    std::atomic<int> progress{ -1 };
    /** True only when the product came back running the carried version;
        otherwise the updater's failure tells why. */
    std::atomic<bool> updateSucceeded{ false };
    std::atomic<bool> updateComplete{ false };
    std::atomic<bool> devicePresent{ false };
    /** While watching: another program of ours is updating a product, so the
        watch leaves the product alone. Told to listeners as a connection
        change. */
    std::atomic<bool> anotherProgramUpdating{ false };
    juce::ListenerList<DeviceManagerListener> listeners;

    /** Interfaces that the updaters made from now on leave alone: those of
        identical products beside the one to watch or update. Empty by
        default (the pages work with whichever is attached). */
    std::vector<std::string> skippedInterfaces;

    /** Timing of the threads this manager starts; tests shorten it. */
    HidDeviceThread::Timing threadTiming;

private:
    void updateFinished(bool success) override;
    void devicePresenceChanged(bool present) override;
    void productLockChanged(bool heldElsewhere) override;
    /** The update has ended (or will never run): the lock and the inhibitor go. */
    void endUpdateHold();
    void handleAsyncUpdate() override;

    void startThread(int mode);

    /** Held from startUpdate() until the update has ended; message thread. */
    std::unique_ptr<platform::UpdateHold> updateHold;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(DeviceManager)
};
