/*
 * Supplies bootloader id 9 and the image; openDevice subtracts 1 for the application.
 */
#include "usb/BriskoUpdater.h"

#include "resources/FirmwareImages.h"

BriskoUpdater::BriskoUpdater()
    : CFirmwareUpdater(9, varnok::resources::briskoFirmware().data,
                       static_cast<std::uint32_t>(varnok::resources::briskoFirmware().size))
{
}
