#include "usb/QZ3Updater.h"

QZ3Updater::QZ3Updater() : CFirmwareUpdater(wiredProduct(WiredProduct::qz3))
{
}
