// Report descriptors come from the device: any bytes must parse without
// reading past the end, and give the same facts every time.
#include "platform/HidReportDescriptor.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // An exact-size copy, so that reading one byte too far is caught.
    std::vector<std::uint8_t> bytes(data, data + size);
    platform::HidCapabilities caps;
    platform::parseHidReportDescriptor(bytes.data(), bytes.size(), caps);
    platform::HidCapabilities again;
    platform::parseHidReportDescriptor(bytes.data(), bytes.size(), again);
    if (again.inputReportLength != caps.inputReportLength || again.outputReportLength != caps.outputReportLength
        || again.usagePage != caps.usagePage)
        std::abort();  // the parser keeps no state between calls
    return 0;
}
