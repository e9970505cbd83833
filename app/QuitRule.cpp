#include "app/QuitRule.h"

#include "wireless/RTXDeviceManager.h"

bool applyQuitRule()
{
    // Asking creates the wireless manager when no wireless page has yet, with
    // its image files; they go with it at shutdown.
    if (auto* wireless = RTXDeviceManager::getInstance(); wireless != nullptr && wireless->isUpdateActive())
        return false;  // a unit is being updated: closing now could leave it without firmware

    return true;
}
