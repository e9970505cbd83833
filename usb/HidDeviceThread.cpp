#include "usb/HidDeviceThread.h"

#include "platform/Clock.h"
#include "platform/Hid.h"
#include "platform/ProductLock.h"

HidDeviceThread::HidDeviceThread(CFirmwareUpdater* updaterToUse, std::atomic<int>* progressToSet,
                                 HidDeviceThreadListener* listenerToTell, int modeToRun, Timing timingToUse)
    : juce::Thread("HID Device Thread"),
      updater(updaterToUse),
      progress(progressToSet),
      listener(listenerToTell),
      mode(modeToRun),
      timing(timingToUse)
{
    addListener(this);
}

HidDeviceThread::~HidDeviceThread()
{
    stopThread(kDeviceThreadStopLimitMs);
    removeListener(this);
}

void HidDeviceThread::exitSignalSent() { stopRequested.signal(); }

//==============================================================================
bool HidDeviceThread::probe(bool applicationMode)
{
    bool present = false;
    if (updater->image != nullptr)
    {
        const auto productId = static_cast<std::uint16_t>(applicationMode ? updater->productId - 1 : updater->productId);
        present = findHidDevice(juce::String(platform::hidMatchText(updater->vendorId, productId)),
                                updater->device, false, &updater->skippedPaths) != 0;
    }
    if (!present)
        updater->device.close();
    return present;
}

void HidDeviceThread::run()
{
    const ScopedHidStopEvent stopIo(stopRequested);
    *progress = -1;
    bool success = false;
    bool reported = false;
    if (mode == updateMode)
    {
        updater->beginAttempt();
        updater->resetRequestTime = 0;
        updateStartTick = platform::tickCountMs();
    }

    while (!threadShouldExit())
    {
        if (mode == watchMode)
            watchPass(reported);
        else if (updatePass(success))
            break;
        platform::sleepMs(timing.passMs);
    }

    if (mode == updateMode && listener != nullptr)
        listener->updateFinished(success);
    closeRegisteredDevice(updater->device);
    updater->device.close();
}

bool HidDeviceThread::openForWatch(bool applicationMode)
{
    updater->openDevice(applicationMode);
    // A bootloader that opened but did not answer is there all the same.
    return updater->device.isOpen();
}

bool HidDeviceThread::leaveToAnotherProgram(bool& reported)
{
    const bool elsewhere = platform::productLockBackend().heldElsewhere();
    if (elsewhere != anotherProgramUpdating)
    {
        anotherProgramUpdating = elsewhere;
        if (listener != nullptr)
            listener->productLockChanged(elsewhere);
    }
    if (!elsewhere)
        return false;

    // Its replies would reach both programs, and a request of ours could
    // reach the bootloader the other is writing.
    const bool wasPresent = applicationModePresent || bootloaderModePresent;
    applicationModePresent = false;
    bootloaderModePresent = false;
    closeRegisteredDevice(updater->device);
    updater->device.close();
    updater->clearDeviceInfo();
    if (wasPresent || !reported)
    {
        if (listener != nullptr)
            listener->devicePresenceChanged(false);
        reported = true;
    }
    return true;
}

void HidDeviceThread::watchPass(bool& reported)
{
    if (leaveToAnotherProgram(reported))
        return;

    // While one mode is present the other is not probed. A product that is
    // listed but cannot be opened yet (its node's access rights are still
    // being set up just after plugging in) counts as absent until it opens:
    // reported present, its version would never be read.
    if (!applicationModePresent)
    {
        bool present = probe(false);
        if (present != bootloaderModePresent)
        {
            updater->resetRequestTime = 0;
            if (present)
                present = openForWatch(false);
            else
                updater->clearDeviceInfo();
        }
        if (present != bootloaderModePresent)
        {
            bootloaderModePresent = present;
            if (listener != nullptr)
                listener->devicePresenceChanged(present);
            // A first report of the bootloader counts as the run's first
            // report: its leaving must not be told twice.
            reported = true;
        }
    }

    if (!bootloaderModePresent)
    {
        bool present = probe(true);
        if (present && !applicationModePresent)
            present = openForWatch(true);
        // The first pass reports even when nothing is connected.
        if (present != applicationModePresent || !reported)
        {
            applicationModePresent = present;
            if (!present)
                updater->clearDeviceInfo();
            if (listener != nullptr)
                listener->devicePresenceChanged(present);
            reported = true;
        }
    }
}

bool HidDeviceThread::updatePass(bool& success)
{
    bootloaderModePresent = probe(false);
    if (bootloaderModePresent)
    {
        // A bootloader that has just been started by our restart command is
        // given time to settle; one that was there already is not.
        if (updater->resetRequestTime != 0)
            settleBootloader();
        if (threadShouldExit())
            return true;
        if (updater->update(*progress))
        {
            // Written is not yet running: only the version the product tells
            // once it is back proves that the new image starts.
            updater->restartApplication();
            success = readVersionBack();
        }
        else
        {
            noteWhetherProductLeft();
        }
        return true;  // one attempt per thread
    }

    // Cancelled before the application was told to restart: nothing about
    // the product has changed, and nothing will.
    if (updater->isCancelled() && updater->resetRequestTime == 0)
    {
        updater->failure = CFirmwareUpdater::Failure::cancelled;
        *progress = 100;
        return true;
    }

    const bool present = probe(true);
    if (present != applicationModePresent)
    {
        applicationModePresent = present;
        if (present)
        {
            updater->openDevice(true);
            updater->enterBootloader();
            // Noted whether or not the command went out: the device may have
            // restarted before it could answer.
            const auto now = platform::tickCountMs();
            updater->resetRequestTime = now != 0 ? now : 1;
        }
        else
        {
            updater->clearDeviceInfo();
        }
    }

    // A product that was told to restart and never showed up in its
    // bootloader (unplugged, or stuck in its application) would otherwise
    // leave the update running without end.
    if (updater->resetRequestTime != 0
        && platform::tickCountMs() - updater->resetRequestTime >= timing.bootloaderArrivalLimitMs)
    {
        CFirmwareUpdater::trace("Bootloader did not appear");
        updater->failure = CFirmwareUpdater::Failure::bootloaderDidNotAppear;
        *progress = 100;
        return true;
    }
    if (updater->resetRequestTime == 0 && !applicationModePresent
        && platform::tickCountMs() - updateStartTick >= timing.productArrivalLimitMs)
    {
        CFirmwareUpdater::trace("Device did not appear");
        updater->failure = CFirmwareUpdater::Failure::productDidNotAppear;
        *progress = 100;
        return true;
    }
    return false;
}

void HidDeviceThread::noteWhetherProductLeft()
{
    using Failure = CFirmwareUpdater::Failure;
    const auto failure = updater->failure.load();
    if (failure != Failure::noAnswer && failure != Failure::noBootloaderAnswer)
        return;
    // A product that fell silent and is listed in neither mode was unplugged;
    // one that is still listed hangs.
    bootloaderModePresent = probe(false);
    applicationModePresent = probe(true);
    if (!bootloaderModePresent && !applicationModePresent)
    {
        CFirmwareUpdater::trace("Device left during the update");
        updater->failure = Failure::productLeft;
    }
}

void HidDeviceThread::settleBootloader()
{
    const auto start = platform::tickCountMs();
    while (platform::tickCountMs() - start < timing.bootloaderSettleMs && !threadShouldExit())
    {
        platform::sleepMs(timing.passMs);
        bootloaderModePresent = probe(false);
    }
}

bool HidDeviceThread::readVersionBack()
{
    // What the bootloader told before the write says nothing of what runs now.
    updater->clearDeviceInfo();
    const auto start = platform::tickCountMs();
    bool bootloaderLeft = false;
    while (!threadShouldExit())
    {
        platform::sleepMs(timing.passMs);
        bootloaderModePresent = probe(false);
        if (!bootloaderModePresent)
        {
            bootloaderLeft = true;
            // Read as the watch reads it: a product that cannot be opened
            // yet is not back yet.
            applicationModePresent = probe(true) && openForWatch(true);
            if (applicationModePresent)
            {
                const auto version = updater->firmwareVersion;
                if (version == updater->imageVersion)
                {
                    CFirmwareUpdater::trace("Version read back: %X.%X.%X", version.major, version.minor,
                                            version.patch);
                    return true;
                }
                CFirmwareUpdater::trace("Version read back: %X.%X.%X, not %X.%X.%X", version.major, version.minor,
                                        version.patch, updater->imageVersion.major, updater->imageVersion.minor,
                                        updater->imageVersion.patch);
                updater->failure = CFirmwareUpdater::Failure::cameBackWithOtherVersion;
                return false;
            }
        }

        // The bootloader may stay listed for a while after its reply: it
        // counts as back once it has been seen gone and there again, or when
        // it is what is there at the limit.
        const bool atLimit = platform::tickCountMs() - start >= timing.readBackLimitMs;
        if (bootloaderModePresent && (bootloaderLeft || atLimit))
        {
            CFirmwareUpdater::trace("Came back in its bootloader");
            updater->failure = CFirmwareUpdater::Failure::cameBackInBootloader;
            return false;
        }
        if (atLimit)
        {
            CFirmwareUpdater::trace("Did not come back");
            updater->failure = CFirmwareUpdater::Failure::didNotComeBack;
            return false;
        }
    }
    return false;
}
