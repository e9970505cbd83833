#include "app/QuitRule.h"

#include "usb/DeviceManager.h"
#include "wireless/RTXDeviceManager.h"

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

    // Asking creates the wireless manager when no wireless page has yet, with
    // its image files; they go with it at shutdown.
    if (auto* wireless = RTXDeviceManager::getInstance(); wireless != nullptr && wireless->isUpdateActive())
        return false;  // a unit is being updated: closing now could leave it without firmware

    return true;
}
