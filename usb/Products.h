#pragma once
// The wired products: one row each, the only place that says what a product
// is. The choice, the updater factory, the pictures, the simulator, the soak
// and the command line read it; a new product is a new row here and its
// resources (its image in resources/firmware.cmake and FirmwareImages.h, its
// two pictures in resources/pictures.cmake).
//
// Code tells products apart by their WiredProduct value or their USB product
// ids; the name is what the pages show, and what is compared with a name
// handed in from outside (wiredProductNamed).
#include "resources/Resources.h"

#include <cstdint>
#include <optional>
#include <string_view>

/** The wired products, in the order the product choice offers them. */
enum class WiredProduct
{
    qz3,
    brisko,
    camtrelXR,
    count
};

constexpr int wiredProductCount = static_cast<int>(WiredProduct::count);

struct WiredProductFacts
{
    WiredProduct product;
    /** The name the pages show, and the catalogue's text for it. */
    const char* name;
    /** USB product id of the running application. */
    std::uint16_t applicationProductId;
    /** USB product id its bootloader enumerates under: an updater's
        productId. The application's is always one less. */
    std::uint16_t bootloaderProductId;
    /** The application image this program carries for it. */
    varnok::resources::Blob (*carriedImage)();
    /** Its two pictures, by file name in resources/pictures/: the product
        on its own, and connected to a computer. */
    const char* frontPicture;
    const char* connectedPicture;
};

/** The row of a product; product must be below WiredProduct::count. */
const WiredProductFacts& wiredProduct(WiredProduct product);

/** The product whose name is exactly this text (whole, case-sensitive), if any. */
std::optional<WiredProduct> wiredProductNamed(std::string_view name);

/** The product whose application or bootloader enumerates under this USB
    product id (of the maker's vendor id), if any. */
std::optional<WiredProduct> wiredProductWithId(std::uint16_t productId);

/** Every product in order, for range-for loops. */
struct WiredProducts
{
    struct Iterator
    {
        int index;
        WiredProduct operator*() const { return static_cast<WiredProduct>(index); }
        Iterator& operator++()
        {
            ++index;
            return *this;
        }
        bool operator!=(const Iterator& other) const { return index != other.index; }
    };
    Iterator begin() const { return { 0 }; }
    Iterator end() const { return { wiredProductCount }; }
};
constexpr WiredProducts allWiredProducts() { return {}; }
