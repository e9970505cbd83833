#pragma once
// The carried firmware images of the wireless units, as .fwu containers.
// The wireless device manager writes them to files for the update engine.
//   varnokFwuImageA: 0x8D800 bytes, lo/hi pair for RTX4024 modules
//   varnokFwuImageB: 0x43800 bytes, lo/hi pair for RTX2300 modules
// Both carry the build linked 2023-11-14 10:25 (firmware 1.16).
#include "resources/Resources.h"

VARNOK_DECLARE_BLOB(varnokFwuImageA)
VARNOK_DECLARE_BLOB(varnokFwuImageB)

namespace varnok::resources
{
inline Blob fwuImageA() { return { varnokFwuImageA, varnokFwuImageA_size }; }
inline Blob fwuImageB() { return { varnokFwuImageB, varnokFwuImageB_size }; }
} // namespace varnok::resources
