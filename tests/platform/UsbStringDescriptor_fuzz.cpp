// String descriptors and the sysfs texts made of them come from the device.
#include "platform/UsbStringDescriptor.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> bytes(data, data + size);
    std::u16string text;
    if (platform::decodeUsbStringDescriptor(bytes.data(), bytes.size(), text) && 2 + 2 * text.size() > size)
        std::abort();  // more text than bytes received
    std::uint16_t language = 0;
    platform::firstUsbLanguageId(bytes.data(), bytes.size(), language);

    const std::u16string utf16 = platform::utf8ToUtf16(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (utf16.size() > size)
        std::abort();  // never more units than bytes
    return 0;
}
