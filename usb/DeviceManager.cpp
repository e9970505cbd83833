#include "usb/DeviceManager.h"

#include "usb/FirmwareUpdaterFactory.h"

JUCE_IMPLEMENT_SINGLETON(DeviceManager)

DeviceManager::DeviceManager() = default;

DeviceManager::~DeviceManager()
{
    cancelPendingUpdate();
    // The thread reports to this object and uses its updater: it must end first.
    thread.reset();
    clearSingletonInstance();
}

//==============================================================================
bool DeviceManager::startWatching(const juce::String& name)
{
    stopDeviceThread();

    auto newUpdater = createFirmwareUpdater(name);
    if (newUpdater == nullptr)
        return false;

    updater = std::move(newUpdater);
    state = watching;
    productName = name;
    startThread(HidDeviceThread::watchMode);
    return true;
}

void DeviceManager::startUpdate()
{
    state = updating;
    updateComplete = false;
    stopDeviceThread();
    // A report of the watch thread that has not been delivered yet would
    // otherwise be taken for the end of the update and stop it.
    cancelPendingUpdate();

    if (updater != nullptr)
        startThread(HidDeviceThread::updateMode);
}

bool DeviceManager::cancelUpdate()
{
    if (state != updating || updater == nullptr || updateComplete)
        return false;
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
    if (thread->stopThread(kDeviceThreadStopLimitMs))
    {
        thread.reset();
        productName.clear();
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

void DeviceManager::handleAsyncUpdate()
{
    if (state == watching)
    {
        const bool connected = devicePresent;
        listeners.call([this, connected](DeviceManagerListener& l) { l.deviceConnectionChanged(productName, connected); });
    }
    else if (thread != nullptr)
    {
        stopDeviceThread();
        if (state == updating)
            updateComplete = true;
    }
}
