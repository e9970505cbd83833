#include "usb/CamtrelXRUpdater.h"

CamtrelXRUpdater::CamtrelXRUpdater() : CFirmwareUpdater(wiredProduct(WiredProduct::camtrelXR))
{
}
