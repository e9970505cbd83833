#include "usb/BriskoUpdater.h"

BriskoUpdater::BriskoUpdater() : CFirmwareUpdater(wiredProduct(WiredProduct::brisko))
{
}
