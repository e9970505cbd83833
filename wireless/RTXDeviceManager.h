#pragma once
// Connects the wireless pages to the radio side: owns the worker thread that
// runs the component framework, writes the carried firmware images where the
// update engine finds them, asks the connected radio module for its firmware
// version, implements the framework's host hooks, and tells its listeners,
// always on the message thread, when a module comes or goes, how far an
// update has got, when a unit has verified its image and how the update that
// the pages asked for ended: every such update ends, whatever its units do.
//
// The image files live in a private folder of this manager under the
// system's temporary directory: nothing of other programs, other users or
// other instances of this program is ever touched, and the folder goes with
// the manager.
#include "platform/UpdateHold.h"
#include "rtx/gf/GfClassDescriptor.h"
#include "rtx/gf/GfFramework.h"
#include "wireless/RTXDeviceManagerListener.h"
#include "wireless/RTXUpdateWatch.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class RTXHidDeviceThread;
struct FwuDevice;
struct GfFwuClass;

class RTXDeviceManager final : public juce::DeletedAtShutdown,
                               private juce::MultiTimer
{
public:
    /** Writes the two image files; the newest manager becomes the target of
        the framework's host hooks. Public so that tests can have several. */
    RTXDeviceManager();
    ~RTXDeviceManager() override;

    JUCE_DECLARE_SINGLETON (RTXDeviceManager, true)

    //==============================================================================
    /** Listeners are told last-added first; a listener is listed once. */
    void addListener (RTXDeviceManagerListener* listener);
    void removeListener (RTXDeviceManagerListener* listener);

    /** Starts a new worker thread unless one is running. While another
        program of ours holds the products' lock (it is updating a product)
        the radio module is left alone: the thread starts once the lock is
        let go, and isAnotherProgramUpdating() tells meanwhile. Another
        program that takes the lock while the thread runs (and no update of
        this one's does) has the thread stopped and the module reported
        gone, until it lets go. */
    void startDeviceThread();

    /** The worker thread waits for another program's update to end, or the
        last update asked for did not start because of one. */
    bool isAnotherProgramUpdating() const noexcept { return anotherProgram.load(); }

    /** Asks the worker thread to stop and waits up to stopWaitMs; a thread
        that has stopped is deleted, one that has not stays. Then stops the
        framework's timer. */
    void stopDeviceThread();

    /** Points the update engine at the image files and enables it, and
        follows the units until the update has ended (rtxUpdateEnded).
        Does nothing unless a module is connected. From here until the
        update has ended (or is taken back, or the thread stops) the
        products' lock and the system's sleep inhibitor are held, for the
        product of that name; when another program holds the lock nothing
        starts and the update ends as failed (isAnotherProgramUpdating()). */
    void startUpdate (const juce::String& productName = "Skylet");

    /** Takes back an update that no unit has begun to write: the engine is
        disabled, so the units are served nothing more and keep the firmware
        they run. False, changing nothing, once a unit writes or verifies. */
    bool cancelUpdate();

    /** Whether a unit has written or verified anything since the last
        startUpdate(): from then on the update must run to its end. */
    bool isWritingBegun() const noexcept { return writingBegun.load(); }

    //==============================================================================
    /** One wireless unit as the update engine knows it. */
    struct Unit
    {
        int number = 0;                          // terminal number
        juce::String name;                       // of its module type; empty when unknown
        std::array<std::uint8_t, 5> linkDate {}; // of the build it runs (packed BCD)
        bool hasLinkDate = false;
        int status = 0;                          // of its current image (FwuDeviceStatus)
        int progressState = 0;                   // FwuProgressState
        int progressPercent = 0;
    };

    /** The units the engine knows now, in the order they were first heard of. */
    std::vector<Unit> getUnits() const;

    /** How many unit status reports the engine has made so far. */
    int getUnitReportCount() const noexcept { return unitReports.load(); }

    /** Lets the engine hear of the module's units without anything to offer
        them: no unit is told to update. Ended by stopUnitSurvey() or
        startUpdate(). Does nothing unless a module is connected. */
    void startUnitSurvey();
    void stopUnitSurvey();

    /** A unit known to the engine has an update pending or in progress,
        and the update has not ended: once it has (a unit given up for its
        silence, or one whose status its module never changed again after
        its completion), nothing is written any more that quitting could
        interrupt. */
    bool isUpdateActive() const noexcept { return updateActive.load() && ! updateSettled.load(); }

    /** How the update last asked for ended; none while it runs. */
    RTXUpdateOutcome getUpdateOutcome() const noexcept { return updateOutcome.load(); }

    /** What each unit of the update last asked for came to, once it has
        ended ("unit 0 verified, unit 1 No capability"); message thread. */
    const std::string& getUpdateDescription() const noexcept { return updateDescription; }

    /** The units that failed in the update last asked for, once it has
        ended; message thread. */
    const std::vector<RTXUpdateWatch::FailedUnit>& getFailedUnits() const noexcept { return failedUnits; }

    /** The update last asked for ended because no progress came. */
    bool endedWithoutProgress() const noexcept { return updateSilenced; }

    /** The time limits of the updates started from now on, on the program's
        millisecond clock (platform/Clock.h); tests shorten or drive them. */
    RTXUpdateWatch::Limits updateLimits;

    /** Looks whether the update has ended by its time limits. The manager
        does so four times a second while an update runs; tests call it to
        drive the check. */
    void checkUpdateTimes();

    /** The version word the connected module reported; 0 when none. */
    int getFirmwareVersion() const noexcept { return firmwareVersion.load(); }

    /** The version of the carried firmware (0x116). */
    int getLatestVersion() const noexcept { return latestVersion; }

    /** A module is connected and started. */
    bool isConnected() const noexcept { return connected.load(); }

    //==============================================================================
    /** The worker thread, if one is held. */
    RTXHidDeviceThread* getDeviceThread() const noexcept { return thread.get(); }

    /** Whether a worker thread is held and running. */
    bool isDeviceThreadRunning() const;

    /** The two image files (they exist while the manager lives, unless they
        could not be written). */
    juce::File getImageFileA() const;
    juce::File getImageFileB() const;

    /** The folder that holds them, as the file system's bytes. */
    const std::string& getImageDirectory() const noexcept { return imageDirectory; }

    /** The registry table the worker thread hands the framework before it
        starts it: the program's own unless tests give another. */
    void setFrameworkRegistry (GfClassDescriptor* const* registry) noexcept { frameworkRegistry = registry; }
    GfClassDescriptor* const* getFrameworkRegistry() const noexcept { return frameworkRegistry; }

    /** How long stopDeviceThread waits. */
    static constexpr int stopWaitMs = 500;

    /** The carried firmware's version as its text reads. */
    static int readLatestVersion();

    /** Prefix of the private image folders. */
    static constexpr const char* imageDirectoryPrefix = "varnok-fwu";

    //==============================================================================
    // Host hooks. The worker thread installs them into the framework; they
    // act on the manager that is the current hook target and run with the
    // framework lock held, so they only set values and post calls.

    /** Puts the hooks below into the framework and the engine. */
    static void installHostHooks();

    /** GfStateHook: waiting for a device, or running. */
    static void handleFrameworkState (std::uint32_t state);
    /** GfTimerHook: when the framework wants GfTimerTick called. */
    static void handleTimerRequest (std::uint32_t milliseconds);
    /** The engine's status notification entry: its start (RSS_SUCCESS) or stop. */
    static void handleFwuNotify (GfClassDescriptor* component, RsStatusType status);
    /** The engine's EvtStatus: a unit's status may have changed. */
    static void handleFwuStatus (GfFwuClass* component, FwuDevice* unit);
    /** The engine's EvtProgress: a unit's percentage changed. */
    static void handleFwuProgress (GfFwuClass* component, FwuDevice* unit);
    /** TarnUpdater's handler of the module's version answer. */
    static void handleVersionReply (GfClassDescriptor* component, const std::uint8_t* mail, std::uint16_t length);
    /** The framework's event hand-over, reaching the worker thread. */
    static void addWaitEvent (GfEventHandle event, GfEventCallback callback);
    static void removeWaitEvent (GfEventHandle event);

    /** Sends the version query to the module. */
    static void queryFirmwareVersion();

    /** Offers the unit no further update until the next one is asked for. */
    static void holdUnit (std::uint16_t deviceNr);

private:
    //==============================================================================
    enum TimerIds
    {
        frameworkTimerId,
        updateCheckTimerId,
        lockCheckTimerId
    };
    static constexpr int updateCheckIntervalMs = 250;
    /** How often a thread that waits for another program's update looks
        whether it has ended. */
    static constexpr int lockCheckIntervalMs = 250;

    /** Tells the listeners when it changes; message thread. */
    void setAnotherProgram (bool updating);
    /** Stops the worker thread for another program's update. */
    void leaveToAnotherProgram();

    void timerCallback (int timerId) override;

    /** Decides, on the message thread, whether the update has ended. */
    void judgeUpdate();

    /** Runs call on the message thread later, unless this manager is gone by then. */
    void post (std::function<void (RTXDeviceManager&)> call);

    /** Tells the listeners whether a module is connected, as of now. */
    void tellConnection();

    /** Calls every listener, the last added first. */
    void callListeners (const std::function<void (RTXDeviceManagerListener&)>& call);

    void writeImage (juce::TemporaryFile& target, const unsigned char* data, std::size_t size);

    //==============================================================================
    std::unique_ptr<RTXHidDeviceThread> thread;
    juce::Array<RTXDeviceManagerListener*> listeners;
    std::atomic<int> firmwareVersion { 0 };
    const int latestVersion;
    std::atomic<bool> connected { false };
    std::atomic<bool> updateActive { false };
    std::atomic<bool> writingBegun { false };
    std::atomic<int> unitReports { 0 };
    std::atomic<bool> updateSettled { false };
    std::atomic<bool> anotherProgram { false };
    /** Held from startUpdate() until the update has ended; message thread. */
    std::unique_ptr<platform::UpdateHold> updateHold;
    std::atomic<RTXUpdateOutcome> updateOutcome { RTXUpdateOutcome::none };
    /** Written by the engine's hooks (on either thread), read on the message thread. */
    std::mutex watchLock;
    RTXUpdateWatch watch;
    std::string updateDescription;
    std::vector<RTXUpdateWatch::FailedUnit> failedUnits;
    bool updateSilenced = false;
    /** The connected module has answered the version query. */
    std::atomic<bool> versionKnown { false };
    std::string imageDirectory;
    std::unique_ptr<juce::TemporaryFile> imageFileA, imageFileB;
    GfClassDescriptor* const* frameworkRegistry;

    // Read and written on the message thread only: posted calls check it, so
    // that a call posted before the manager went away does nothing.
    std::shared_ptr<bool> alive { std::make_shared<bool> (true) };

    static std::atomic<RTXDeviceManager*> hookTarget;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RTXDeviceManager)
};

/** The program's registry table: the HID transport, the API trace, the
    update engine and TarnUpdater. */
GfClassDescriptor* const* rtxProgramRegistry();
