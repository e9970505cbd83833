// The module's answer to the firmware version query is device input: any
// bytes of any length must be read safely.
#include "wireless/TarnUpdater.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A copy of exactly the given length, so that any read past it is caught.
    const std::vector<std::uint8_t> mail(data, data + size);
    std::uint16_t version = 0;
    TarnParseVersionReply(mail.data(), static_cast<std::uint16_t>(size > 0xFFFF ? 0xFFFF : size), &version);
    return 0;
}
