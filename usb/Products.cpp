#include "usb/Products.h"

#include "resources/FirmwareImages.h"

#include <cassert>

namespace
{
using namespace varnok::resources;

// One row per product, in the order of the enum.
const WiredProductFacts table[] = {
    { WiredProduct::qz3, "QZ-3", 10, 11, qz3Firmware, "qz3-front.svg", "qz3-connected.svg" },
    { WiredProduct::brisko, "Brisko", 8, 9, briskoFirmware, "brisko-front.svg", "brisko-connected.svg" },
    { WiredProduct::camtrelXR, "Varnok Camtrel XR", 26, 27, camtrelXRFirmware, "camtrel-xr-front.svg",
      "camtrel-xr-connected.svg" },
};
static_assert(sizeof table / sizeof table[0] == wiredProductCount, "one row for each product");
} // namespace

const WiredProductFacts& wiredProduct(WiredProduct product)
{
    const auto index = static_cast<int>(product);
    assert(index >= 0 && index < wiredProductCount);
    return table[index];
}

std::optional<WiredProduct> wiredProductNamed(std::string_view name)
{
    for (const auto& row : table)
        if (name == row.name)
            return row.product;
    return std::nullopt;
}

std::optional<WiredProduct> wiredProductWithId(std::uint16_t productId)
{
    for (const auto& row : table)
        if (productId == row.applicationProductId || productId == row.bootloaderProductId)
            return row.product;
    return std::nullopt;
}
