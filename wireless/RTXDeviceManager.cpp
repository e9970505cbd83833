#include "wireless/RTXDeviceManager.h"

#include "platform/Clock.h"
#include "platform/PrivateTempDir.h"
#include "platform/ProductLock.h"
#include "resources/FwuImages.h"
#include "resources/WirelessVersion.h"
#include "rtx/fwu/GfFwu.h"
#include "rtx/gf/GfLock.h"
#include "rtx/gf/GfTimer.h"
#include "rtx/gf/GfTrace.h"
#include "wireless/RTXHidDeviceThread.h"
#include "wireless/TarnUpdater.h"

#include <algorithm>
#include <cstdio>
#include <limits>

JUCE_IMPLEMENT_SINGLETON (RTXDeviceManager)

std::atomic<RTXDeviceManager*> RTXDeviceManager::hookTarget { nullptr };

namespace
{
constexpr int imageWriteBufferBytes = 8192;

/** The build a unit's current image reported, as the trace prints link
    dates ("20230601 12:00"); empty when it reported none. */
std::string reportedBuild (const FwuDevice& unit)
{
    const auto& d = (FwuDeviceUsesAux (&unit) ? unit.auxImage : unit.mainImage).linkDate;

    if (d[0] == 0xFF || std::all_of (std::begin (d), std::end (d), [] (auto b) { return b == 0; }))
        return {};

    char text[24];
    std::snprintf (text, sizeof text, "20%02X%02X%02X %02X:%02X", d[0], d[1], d[2], d[3], d[4]);
    return text;
}
} // namespace

//==============================================================================
RTXDeviceManager::RTXDeviceManager()
    : latestVersion (readLatestVersion()),
      frameworkRegistry (rtxProgramRegistry())
{
    hookTarget.store (this);

    // Folders of earlier runs that ended without cleaning up; only this
    // user's, only ours, only of processes that are gone.
    platform::removeStalePrivateTempDirectories (imageDirectoryPrefix);
    imageDirectory = platform::createPrivateTempDirectory (imageDirectoryPrefix);

    if (imageDirectory.empty())
        return;

    const auto folder = juce::File (juce::String::fromUTF8 (imageDirectory.c_str()));
    // The temporary-file objects delete their files when they go; the names
    // need no randomness inside a folder nobody else can enter.
    imageFileA = std::make_unique<juce::TemporaryFile> (juce::File(), folder.getChildFile ("skylet-a.fwu"));
    imageFileB = std::make_unique<juce::TemporaryFile> (juce::File(), folder.getChildFile ("skylet-b.fwu"));

    const auto imageA = varnok::resources::fwuImageA();
    const auto imageB = varnok::resources::fwuImageB();
    writeImage (*imageFileA, imageA.data, imageA.size);
    writeImage (*imageFileB, imageB.data, imageB.size);
}

RTXDeviceManager::~RTXDeviceManager()
{
    stopDeviceThread();
    updateHold.reset();

    auto* self = this;
    hookTarget.compare_exchange_strong (self, nullptr);
    *alive = false;

    imageFileB.reset();
    imageFileA.reset();

    if (! imageDirectory.empty())
        platform::removePrivateTempDirectory (imageDirectory);

    listeners.clear();
    thread.reset();
    clearSingletonInstance();
}

int RTXDeviceManager::readLatestVersion()
{
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (latestWirelessVersionText),
                                   (int) latestWirelessVersionText_size)
        .getHexValue32();
}

void RTXDeviceManager::writeImage (juce::TemporaryFile& target, const unsigned char* data, std::size_t size)
{
    // Written beside the target under a hidden name and moved into place
    // whole, so that the engine never finds a half-written image.
    juce::TemporaryFile staging (target.getFile(), juce::TemporaryFile::useHiddenFile);
    bool written = false;
    {
        juce::FileOutputStream out (staging.getFile(), imageWriteBufferBytes);

        if (out.openedOk())
        {
            written = out.write (data, size);
            out.flush();
            written = written && out.getStatus().wasOk();
        }
    }

    if (written)
        staging.overwriteTargetFileWithTemporary();
}

juce::File RTXDeviceManager::getImageFileA() const { return imageFileA != nullptr ? imageFileA->getFile() : juce::File(); }
juce::File RTXDeviceManager::getImageFileB() const { return imageFileB != nullptr ? imageFileB->getFile() : juce::File(); }

//==============================================================================
void RTXDeviceManager::addListener (RTXDeviceManagerListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void RTXDeviceManager::removeListener (RTXDeviceManagerListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

void RTXDeviceManager::callListeners (const std::function<void (RTXDeviceManagerListener&)>& call)
{
    for (int i = listeners.size(); --i >= 0;)
    {
        // A listener that removed itself shortened the list behind us.
        i = juce::jmin (i, listeners.size() - 1);

        if (i < 0)
            break;

        call (*listeners.getUnchecked (i));
    }
}

void RTXDeviceManager::tellConnection()
{
    // The state when the call runs, not when it was posted; but a module
    // counts as connected for the pages only once its version is known: the
    // engine's start alone (handleFwuNotify) would otherwise let a call
    // posted earlier announce a module whose version still reads 0.
    const bool isConnected = connected.load() && versionKnown.load();
    callListeners ([isConnected] (RTXDeviceManagerListener& l) { l.rtxConnectionChanged (isConnected); });
}

void RTXDeviceManager::post (std::function<void (RTXDeviceManager&)> call)
{
    juce::MessageManager::callAsync ([token = alive, self = this, call = std::move (call)]
    {
        if (*token)
            call (*self);
    });
}

//==============================================================================
bool RTXDeviceManager::isDeviceThreadRunning() const
{
    return thread != nullptr && thread->isThreadRunning();
}

void RTXDeviceManager::startDeviceThread()
{
    if (isDeviceThreadRunning())
        return;

    // Another program's update may be of a radio module: opening it would
    // put this program's requests between the other's.
    if (platform::productLockBackend().heldElsewhere())
    {
        setAnotherProgram (true);
        startTimer (lockCheckTimerId, lockCheckIntervalMs);
        return;
    }
    setAnotherProgram (false);

    thread = std::make_unique<RTXHidDeviceThread>();
    thread->startThread();
    // Another program may begin an update while this one has the module
    // open: the lock is looked at on as the thread runs.
    startTimer (lockCheckTimerId, lockCheckIntervalMs);
}

void RTXDeviceManager::leaveToAnotherProgram()
{
    // Its replies would reach both programs, and a request of ours could
    // reach a module or a unit the other is updating. An update of this
    // program's own holds the lock: none runs here.
    GfTraceInfo ("Another program is updating: the radio module is let go");
    const bool wasConnected = connected.load() && versionKnown.load();
    stopDeviceThread();
    connected = false;
    versionKnown = false;
    firmwareVersion = 0;
    setAnotherProgram (true);
    if (wasConnected)
        tellConnection();
    // Looked at on: the thread starts again once the lock is let go.
    startTimer (lockCheckTimerId, lockCheckIntervalMs);
}

void RTXDeviceManager::stopDeviceThread()
{
    // Whatever the framework reports as it shuts down ends no update: the
    // pages that asked for one are being left.
    {
        const std::lock_guard<std::mutex> hold (watchLock);
        watch.abandon();
    }
    stopTimer (updateCheckTimerId);
    stopTimer (lockCheckTimerId);
    updateHold.reset();

    if (thread != nullptr && thread->stopThread (stopWaitMs))
        thread.reset();

    stopTimer (frameworkTimerId);
}

void RTXDeviceManager::setAnotherProgram (bool updating)
{
    if (anotherProgram.exchange (updating) != updating)
        callListeners ([updating] (RTXDeviceManagerListener& l) { l.rtxAnotherProgramChanged (updating); });
}

void RTXDeviceManager::startUpdate (const juce::String& productName)
{
    if (! connected.load())
        return;

    std::string warning;
    auto hold = platform::UpdateHold::take (productName.toStdString(), warning);
    if (hold == nullptr)
    {
        GfTraceInfo ("Another program is updating: the update does not start");
        updateOutcome = RTXUpdateOutcome::failed;
        updateSettled = true;
        updateDescription = "another program is updating a Varnok product on this computer";
        failedUnits.clear();
        updateSilenced = false;
        setAnotherProgram (true);
        // As every end of an update: later, on the message thread.
        post ([] (RTXDeviceManager& m)
              { m.callListeners ([] (RTXDeviceManagerListener& l) { l.rtxUpdateEnded (RTXUpdateOutcome::failed); }); });
        return;
    }
    for (const auto& line : juce::StringArray::fromLines (juce::String (warning)))
        if (line.isNotEmpty())
            GfTraceInfo ("%s", line.toRawUTF8());
    updateHold = std::move (hold);
    setAnotherProgram (false);

    writingBegun = false;
    {
        const std::lock_guard<std::mutex> hold (watchLock);
        watch.begin (platform::tickCountMs());
    }
    updateOutcome = RTXUpdateOutcome::none;
    updateSettled = false;
    failedUnits.clear();
    updateSilenced = false;
    startTimer (updateCheckTimerId, updateCheckIntervalMs);

    GfFwu.CmdRemovePath (&GfFwu, nullptr);

    // Without the folder of the carried images there is nothing to offer;
    // a pattern made of the empty path would search the root folder.
    if (! imageDirectory.empty())
    {
        // The directory's own bytes: the engine's search reads the same
        // bytes from the file system, whatever characters the path holds.
        const std::string pattern = imageDirectory + "/*.fwu";
        GfFwu.CmdAddPath (&GfFwu, pattern.c_str());
    }

    GfFwu.CmdEnable (&GfFwu, 1);
}

bool RTXDeviceManager::cancelUpdate()
{
    // The engine's handlers run on this thread too, so no unit can begin
    // writing between this look and the engine being disabled.
    if (writingBegun.load())
        return false;

    GfFwu.CmdEnable (&GfFwu, 0);

    // Taken back, the update ends here, not on a page.
    {
        const std::lock_guard<std::mutex> hold (watchLock);
        watch.abandon();
    }
    stopTimer (updateCheckTimerId);
    updateHold.reset();
    return true;
}

void RTXDeviceManager::startUnitSurvey()
{
    if (! connected.load())
        return;

    // Without a search pattern the engine finds no file to judge a unit
    // against, so it tells every unit it hears of that there is no update.
    GfFwu.CmdRemovePath (&GfFwu, nullptr);
    GfFwu.CmdEnable (&GfFwu, 1);
}

void RTXDeviceManager::stopUnitSurvey()
{
    GfFwu.CmdEnable (&GfFwu, 0);
}

std::vector<RTXDeviceManager::Unit> RTXDeviceManager::getUnits() const
{
    std::vector<Unit> units;
    GfLock();

    for (auto* link = GfListFirst (&GfFwu.devices); link != nullptr; link = GfListNext (&GfFwu.devices, link))
    {
        const auto& d = *GF_CONTAINER_OF (link, FwuDevice, link);
        const auto& image = FwuDeviceUsesAux (&d) ? d.auxImage : d.mainImage;
        Unit unit;
        unit.number = d.deviceNr;
        unit.name = juce::String::fromUTF8 (d.name);
        std::copy (std::begin (image.linkDate), std::end (image.linkDate), unit.linkDate.begin());
        // A unit that never reported its build keeps the zeros its record
        // was made with.
        unit.hasLinkDate = image.linkDate[0] != 0xFF
                           && std::any_of (unit.linkDate.begin(), unit.linkDate.end(), [] (auto b) { return b != 0; });
        unit.status = FwuDeviceCurrentStatus (&d);
        unit.progressState = d.progressState;
        unit.progressPercent = d.progressPercent;
        units.push_back (unit);
    }

    GfUnlock();
    return units;
}

void RTXDeviceManager::timerCallback (int timerId)
{
    if (timerId == frameworkTimerId)
        GfTimerTick();
    else if (timerId == lockCheckTimerId)
    {
        if (! isDeviceThreadRunning())
            startDeviceThread();  // starts it once the other program has let go
        else if (updateHold == nullptr && platform::productLockBackend().heldElsewhere())
            leaveToAnotherProgram();
    }
    else
        checkUpdateTimes();
}

void RTXDeviceManager::checkUpdateTimes()
{
    judgeUpdate();
}

void RTXDeviceManager::judgeUpdate()
{
    RTXUpdateOutcome outcome;
    bool silenced;
    std::string units;
    std::vector<RTXUpdateWatch::FailedUnit> failed;
    {
        const std::lock_guard<std::mutex> hold (watchLock);
        outcome = watch.decide (platform::tickCountMs(), updateLimits);
        silenced = watch.endedBySilence();
        units = watch.describe();
        failed = watch.failedUnits();
    }

    if (outcome == RTXUpdateOutcome::none)
        return;

    stopTimer (updateCheckTimerId);
    // Nothing more is offered to any unit until the next update is asked
    // for: no unit is rewritten behind the result page.
    GfFwu.CmdRemovePath (&GfFwu, nullptr);
    updateHold.reset();
    updateSettled = true;
    updateOutcome = outcome;
    updateDescription = units + (silenced ? " (no progress)" : "");
    failedUnits = std::move (failed);
    updateSilenced = silenced;
    GfTraceInfo ("Update %s%s: %s", rtxUpdateOutcomeText (outcome), silenced ? " (no progress)" : "", units.c_str());
    callListeners ([outcome] (RTXDeviceManagerListener& l) { l.rtxUpdateEnded (outcome); });
}

//==============================================================================
void RTXDeviceManager::installHostHooks()
{
    if (auto* manager = hookTarget.load())
        GfSetRegistry (manager->frameworkRegistry);

    GfStateHook = &handleFrameworkState;
    GfTimerHook = &handleTimerRequest;
    GfAddWaitEventHook = &addWaitEvent;
    GfRemoveWaitEventHook = &removeWaitEvent;
    GfFwu.component.notify = &handleFwuNotify;
    GfFwu.EvtStatus = &handleFwuStatus;
    GfFwu.EvtProgress = &handleFwuProgress;
}

void RTXDeviceManager::handleFrameworkState (std::uint32_t state)
{
    auto* manager = hookTarget.load();

    if (manager == nullptr)
        return;

    if (state == GF_STATE_WAITING)
    {
        // Without the module the pages go back to the connect page; the
        // update they asked for ends there, not on a result page. Unless
        // every unit it updated has verified its image and only its build
        // was still to be read back (a module restarting after updating
        // itself): then it ends by what they verified, before the pages
        // hear that the module went.
        {
            const std::lock_guard<std::mutex> hold (manager->watchLock);

            if (manager->watch.isWaitingOnlyForReadBack())
            {
                manager->watch.giveUpReadBack();
                manager->post ([] (RTXDeviceManager& m) { m.judgeUpdate(); });
            }
            else
            {
                manager->watch.abandon();
            }
        }
        manager->connected = false;
        manager->versionKnown = false;
        manager->firmwareVersion = 0;
        manager->post ([] (RTXDeviceManager& m) { m.tellConnection(); });
    }
    else if (state == GF_STATE_RUNNING)
    {
        queryFirmwareVersion();
    }
}

void RTXDeviceManager::handleTimerRequest (std::uint32_t milliseconds)
{
    auto* manager = hookTarget.load();

    if (milliseconds == GF_TIMER_NONE)
    {
        if (manager != nullptr)
            manager->stopTimer (frameworkTimerId);
    }
    else if (milliseconds == 0)
    {
        juce::MessageManager::callAsync ([] { GfTimerTick(); });
    }
    else if (manager != nullptr)
    {
        manager->startTimer (frameworkTimerId,
                             (int) juce::jmin (milliseconds, (std::uint32_t) std::numeric_limits<int>::max()));
    }
}

void RTXDeviceManager::handleFwuNotify (GfClassDescriptor*, RsStatusType status)
{
    if (auto* manager = hookTarget.load())
        manager->connected = (status == RSS_SUCCESS);
}

void RTXDeviceManager::handleFwuStatus (GfFwuClass* component, FwuDevice* unit)
{
    auto* manager = hookTarget.load();

    if (manager == nullptr || unit == nullptr)
        return;

    // Any unit that is waiting for its update or in the middle of it keeps
    // the update active: a report about another unit (one that is up to
    // date, or one that left) must not let the program quit under it.
    const auto updating = [] (const FwuDevice& d)
    {
        for (const auto status : { d.mainImage.status, d.auxImage.status })
            if (status == FWU_STATUS_UPDATE_PENDING || status == FWU_STATUS_UPDATE_IN_PROGRESS)
                return true;
        return false;
    };

    bool active = updating (*unit);

    if (component != nullptr)
        for (auto* link = GfListFirst (&component->devices); link != nullptr && ! active;
             link = GfListNext (&component->devices, link))
            active = updating (*GF_CONTAINER_OF (link, FwuDevice, link));

    manager->updateActive = active;
    ++manager->unitReports;

    bool ended;
    {
        const std::lock_guard<std::mutex> hold (manager->watchLock);
        manager->watch.noteStatus (unit->deviceNr, FwuDeviceCurrentStatus (unit), platform::tickCountMs(),
                                   unit->update, reportedBuild (*unit));
        ended = manager->watch.hasEnded (unit->deviceNr);
    }

    // A unit whose update has ended, well or not, is offered no other within
    // this update, whatever the module reports of it later. Held at once:
    // the module's next notification may already wait behind this report.
    // Except when it is "Unknown": a notification reports that before its
    // judgement, so whether it ended is known once the engine's handler
    // has run to its end.
    const auto deviceNr = unit->deviceNr;

    if (ended && FwuDeviceCurrentStatus (unit) != FWU_STATUS_UNKNOWN)
        holdUnit (deviceNr);
    else if (ended)
        manager->post ([deviceNr] (RTXDeviceManager& m)
        {
            bool stillEnded;
            {
                const std::lock_guard<std::mutex> hold (m.watchLock);
                stillEnded = m.watch.hasEnded (deviceNr);
            }
            if (stillEnded)
                holdUnit (deviceNr);
        });
    // Judged once the engine's handler has run to its end: a notification
    // reports a unit as "Unknown" before it reports its judgement.
    manager->post ([] (RTXDeviceManager& m) { m.judgeUpdate(); });
}

void RTXDeviceManager::holdUnit (std::uint16_t deviceNr)
{
    GfLock();
    const bool held = FwuFindHeld (&GfFwu, deviceNr) != nullptr;
    GfUnlock();

    if (! held)
        GfFwu.CmdHoldUnit (&GfFwu, deviceNr);
}

void RTXDeviceManager::handleFwuProgress (GfFwuClass*, FwuDevice* unit)
{
    auto* manager = hookTarget.load();

    if (manager == nullptr || unit == nullptr)
        return;

    const int percent = unit->progressPercent;

    if (unit->progressState == FWU_PROGRESS_WRITING || unit->progressState == FWU_PROGRESS_VERIFYING)
        manager->writingBegun = true;

    manager->post ([percent] (RTXDeviceManager& m)
    {
        m.callListeners ([percent] (RTXDeviceManagerListener& l) { l.rtxProgressChanged (percent); });
    });

    if (unit->progressState == FWU_PROGRESS_VERIFYING && percent == 100)
        manager->post ([] (RTXDeviceManager& m)
        {
            m.callListeners ([] (RTXDeviceManagerListener& l) { l.rtxUpdateComplete(); });
        });

    {
        const std::lock_guard<std::mutex> hold (manager->watchLock);
        manager->watch.noteProgress (unit->deviceNr, unit->progressState, unit->progressPercent,
                                     platform::tickCountMs());
    }
    // A unit that speaks again after its silence is being updated after all.
    manager->updateSettled = false;
    manager->post ([] (RTXDeviceManager& m) { m.judgeUpdate(); });
}

void RTXDeviceManager::handleVersionReply (GfClassDescriptor*, const std::uint8_t* mail, std::uint16_t length)
{
    auto* manager = hookTarget.load();
    std::uint16_t version = 0;

    if (manager == nullptr || ! TarnParseVersionReply (mail, length, &version))
        return;

    manager->firmwareVersion = version;
    manager->versionKnown = true;
    manager->connected = true;
    manager->post ([] (RTXDeviceManager& m) { m.tellConnection(); });
}

void RTXDeviceManager::queryFirmwareVersion()
{
    TarnSendVersionQuery();
}

void RTXDeviceManager::addWaitEvent (GfEventHandle event, GfEventCallback callback)
{
    if (auto* manager = hookTarget.load(); manager != nullptr && manager->thread != nullptr)
        manager->thread->addWaitEvent (event, callback);
}

void RTXDeviceManager::removeWaitEvent (GfEventHandle event)
{
    if (auto* manager = hookTarget.load(); manager != nullptr && manager->thread != nullptr)
        manager->thread->removeWaitEvent (event);
}
