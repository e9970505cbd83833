/*
 * Registers on construction and unregisters once, through stop() or the destructor.
 */
#include "usb/ScopedDeviceManagerListener.h"

#include "usb/DeviceManager.h"

ScopedDeviceManagerListener::ScopedDeviceManagerListener(DeviceManagerListener& listenerToAdd)
    : listener(&listenerToAdd)
{
    DeviceManager::getInstance()->listeners.add(listener);
}

ScopedDeviceManagerListener::~ScopedDeviceManagerListener() { stop(); }

void ScopedDeviceManagerListener::stop()
{
    if(listener == nullptr)
        return;

    // getInstance() here could create a new manager during shutdown.
    if(auto* manager = DeviceManager::getInstanceWithoutCreating())
        manager->listeners.remove(listener);

    // Null makes the destructor's stop() after an early one return at once.
    listener = nullptr;
}
