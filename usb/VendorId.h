#pragma once
// The maker's USB vendor id: every wired product enumerates under it, in its
// application mode and in its bootloader. The udev rules in packaging/ carry
// the same value; keep them together.
#include <cstdint>

constexpr std::uint16_t kVarnokVendorId = 0x2A3C;
