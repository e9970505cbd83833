/*
 * Supplies the shared updater with the bootloader's product id and carried image.
 */
#include "usb/QZ3Updater.h"

#include "resources/FirmwareImages.h"

QZ3Updater::QZ3Updater()
    : CFirmwareUpdater(11, varnok::resources::qz3Firmware().data,
                       static_cast<std::uint32_t>(varnok::resources::qz3Firmware().size))
{
}
