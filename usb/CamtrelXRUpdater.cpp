/*
 * Supplies only constructor arguments; the base class runs the whole protocol with them unchanged.
 */
#include "usb/CamtrelXRUpdater.h"

#include "resources/FirmwareImages.h"

CamtrelXRUpdater::CamtrelXRUpdater()
    : CFirmwareUpdater(27, varnok::resources::camtrelXRFirmware().data,
                       static_cast<std::uint32_t>(varnok::resources::camtrelXRFirmware().size))
{
}
