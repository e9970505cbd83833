#pragma once
// The application images carried for the wired products (generated at build
// time, see resources/firmware.cmake). Each begins with the product's vector
// table and holds its version word at byte offsets 32 and 33, low byte first.
#include "resources/Resources.h"

VARNOK_DECLARE_BLOB(varnok_firmware_brisko)
VARNOK_DECLARE_BLOB(varnok_firmware_qz3)
VARNOK_DECLARE_BLOB(varnok_firmware_camtrel_xr)

namespace varnok::resources
{
inline Blob briskoFirmware() { return { varnok_firmware_brisko, varnok_firmware_brisko_size }; }
inline Blob qz3Firmware() { return { varnok_firmware_qz3, varnok_firmware_qz3_size }; }
inline Blob camtrelXRFirmware() { return { varnok_firmware_camtrel_xr, varnok_firmware_camtrel_xr_size }; }
} // namespace varnok::resources
