/*
 * Turns bytes from a device into UTF-16 text or a language id, reading no further than the length
 * received. Both descriptor readers go through descriptorBody first, which checks the type and
 * yields an even body size behind the two-byte header; they write their output only on success.
 * utf8ToUtf16 stands apart and reports no failure: it replaces what is malformed and goes on.
 */
#include "platform/UsbStringDescriptor.h"

namespace platform
{
namespace
{
constexpr std::uint8_t kStringDescriptorType = 3;
constexpr char16_t kReplacement = 0xFFFD;

/** The bytes of the descriptor that both it and the transfer vouch for. */
bool descriptorBody(const std::uint8_t* data, std::size_t received, std::size_t& bodyBytes)
{
    if (data == nullptr || received < 2 || data[1] != kStringDescriptorType)
        return false;
    // This length counts the two header bytes too; the smaller of it and received wins.
    std::size_t total = data[0];
    if (total > received)
        total = received;
    if (total < 2)
        return false;
    // Clearing the low bit drops half a unit: a total of 7 leaves 5 bytes, of which 4 are used.
    bodyBytes = (total - 2) & ~static_cast<std::size_t>(1);
    return true;
}
} // namespace

bool decodeUsbStringDescriptor(const std::uint8_t* data, std::size_t received, std::u16string& out)
{
    std::size_t body = 0;
    if (!descriptorBody(data, received, body))
        return false;
    std::u16string text;
    text.reserve(body / 2);
    // Units are not checked, so an unpaired surrogate reaches the caller as it came.
    for (std::size_t i = 0; i < body; i += 2)
        text.push_back(static_cast<char16_t>(data[2 + i] | (data[3 + i] << 8)));
    out = std::move(text);
    return true;
}

bool firstUsbLanguageId(const std::uint8_t* data, std::size_t received, std::uint16_t& languageId)
{
    std::size_t body = 0;
    // A bare header passes descriptorBody with a body of 0 bytes, but has no id to read.
    if (!descriptorBody(data, received, body) || body < 2)
        return false;
    languageId = static_cast<std::uint16_t>(data[2] | (data[3] << 8));
    return true;
}

std::u16string utf8ToUtf16(const char* text, std::size_t length)
{
    std::u16string out;
    if (text == nullptr)
        return out;
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    std::size_t i = 0;
    while (i < length)
    {
        const unsigned char lead = s[i];
        std::size_t extra = 0;
        std::uint32_t cp = 0;
        // The smallest code point that needs this many bytes; a lower result is an overlong form,
        // such as C0 80 for 0.
        std::uint32_t minimum = 0;
        if (lead < 0x80)
        {
            out.push_back(lead);
            ++i;
            continue;
        }
        if ((lead & 0xE0) == 0xC0)
        {
            extra = 1;
            cp = lead & 0x1F;
            minimum = 0x80;
        }
        else if ((lead & 0xF0) == 0xE0)
        {
            extra = 2;
            cp = lead & 0x0F;
            minimum = 0x800;
        }
        else if ((lead & 0xF8) == 0xF0)
        {
            extra = 3;
            cp = lead & 0x07;
            minimum = 0x10000;
        }
        else
        {
            out.push_back(kReplacement);
            ++i;
            continue;
        }
        // Counts the lead, so after a break it points at the byte that failed, which is then
        // decoded afresh: E2 41 gives U+FFFD and "A".
        std::size_t taken = 1;
        bool good = true;
        for (; taken <= extra; ++taken)
        {
            if (i + taken >= length || (s[i + taken] & 0xC0) != 0x80)
            {
                good = false;
                break;
            }
            cp = (cp << 6) | (s[i + taken] & 0x3F);
        }
        if (!good || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        {
            // Skip the lead and what continued it, then go on.
            out.push_back(kReplacement);
            i += taken;
            continue;
        }
        i += taken;
        if (cp < 0x10000)
            out.push_back(static_cast<char16_t>(cp));
        else
        {
            // U+1F600 leaves 0xF600 here and becomes the pair D83D DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        }
    }
    return out;
}
} // namespace platform
