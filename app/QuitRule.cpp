#include "app/QuitRule.h"

#include "usb/DeviceManager.h"

bool applyQuitRule()
{
    // Creates the manager when no page has needed it yet.
    auto* wired = DeviceManager::getInstance();

    // A watch ends with every close request, even one that is refused below.
    if (wired->state == DeviceManager::watching)
        wired->stopDeviceThread();

    // Quitting now would leave the device half-written. The manager stops
    // the thread itself when the attempt ends, and then the user may close.
    if (wired->thread != nullptr && wired->state == DeviceManager::updating)
        return false;

    // The wireless update path refuses here in the same way while its
    // update is active.

    return true;
}
