#include "usb/DeviceManager.h"

#include "usb/FirmwareUpdaterFactory.h"

JUCE_IMPLEMENT_SINGLETON(DeviceManager)

DeviceManager::DeviceManager() = default;

DeviceManager::~DeviceManager()
{
    cancelPendingUpdate();
    // The thread reports to this object and uses its updater: it must end first.
    thread.reset();
    endUpdateHold();
    clearSingletonInstance();
}

//==============================================================================
bool DeviceManager::startWatching(const juce::String& name)
{
    stopDeviceThread();

    auto newUpdater = createFirmwareUpdater(name);
    if (newUpdater == nullptr)
        return false;

    newUpdater->skippedPaths = skippedInterfaces;
    updater = std::move(newUpdater);
    updaterProductName = name;
    endUpdateHold();
    anotherProgramUpdating = false;
    state = watching;
    productName = name;
    startThread(HidDeviceThread::watchMode);
    return true;
}

void DeviceManager::startUpdate()
{
    // Stopping the watch forgets its name; the updater's stays.
    const auto name = updaterProductName;
    state = updating;
    updateComplete = false;
    stopDeviceThread();
    // A report of the watch thread that has not been delivered yet would
    // otherwise be taken for the end of the update and stop it.
    cancelPendingUpdate();

    if (updater == nullptr)
        return;

    std::string warning;
    updateHold = platform::UpdateHold::take(name.toStdString(), warning);
    if (updateHold == nullptr)
    {
        CFirmwareUpdater::trace("Another program is updating: the update does not start");
        updater->failure = CFirmwareUpdater::Failure::anotherProgramUpdating;
        updateSucceeded = false;
        progress = 100;
        updateComplete = true;
        return;
    }
    for (const auto& line : juce::StringArray::fromLines(juce::String(warning)))
        if (line.isNotEmpty())
            CFirmwareUpdater::trace("%s", line.toRawUTF8());

    startThread(HidDeviceThread::updateMode);
}

void DeviceManager::endUpdateHold() { updateHold.reset(); }

bool DeviceManager::cancelUpdate()
{
    if (state != updating || updater == nullptr || updateComplete)
        return false;
    // The thread is not stopped here; the updater's atomic gate settles whether this call or the
    // first erase came first.
    return updater->cancelBeforeErasing();
}

bool DeviceManager::updateCancelled() const
{
    return updater != nullptr && updater->isCancelled();
}

void DeviceManager::stopDeviceThread()
{
    if (thread == nullptr)
        return;
    // When the stop reports failure, the thread object, the name and the hold all stay as they
    // are.
    if (thread->stopThread(kDeviceThreadStopLimitMs))
    {
        // Read now, because reset() deletes the object that holds mode.
        const bool wasUpdating = thread->mode == HidDeviceThread::updateMode;
        thread.reset();
        productName.clear();
        // An update thread that was stopped has ended its update.
        if (wasUpdating)
            endUpdateHold();
    }
}

void DeviceManager::startThread(int mode)
{
    thread = std::make_unique<HidDeviceThread>(updater.get(), &progress, this, mode, threadTiming);
    thread->startThread();
}

//==============================================================================
void DeviceManager::updateFinished(bool success)
{
    updateSucceeded = success;
    triggerAsyncUpdate();
}

void DeviceManager::devicePresenceChanged(bool present)
{
    devicePresent = present;
    triggerAsyncUpdate();
}

void DeviceManager::productLockChanged(bool heldElsewhere)
{
    anotherProgramUpdating = heldElsewhere;
    triggerAsyncUpdate();
}

void DeviceManager::handleAsyncUpdate()
{
    if (state == watching)
    {
        // Triggers that are still pending merge into one callback, which reads the latest values:
        // present then absent before delivery is told once, as disconnected.
        const bool connected = devicePresent;
        listeners.call([this, connected](DeviceManagerListener& l) { l.deviceConnectionChanged(productName, connected); });
    }
    else if (thread != nullptr)
    {
        stopDeviceThread();
        if (state == updating)
        {
            // Normally the stop has released the hold already, and resetting an empty pointer does
            // nothing.
            endUpdateHold();
            updateComplete = true;
        }
    }
}
