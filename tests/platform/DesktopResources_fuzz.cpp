// The root window's resources are written by whatever runs on the desktop.
#include "platform/DesktopResources.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto dpi = platform::xftDpiOf(std::string_view(reinterpret_cast<const char*>(data), size));
    if (dpi && (! std::isfinite(*dpi) || *dpi < 0.0))
        std::abort();  // only plain non-negative decimals are accepted
    return 0;
}
