#pragma once
// Texts that come from a USB device: string descriptors (UTF-16LE behind a
// length and a type byte) and the UTF-8 the kernel makes of them in sysfs.
// Both are device input, so neither trusts a length it was given.
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform
{
/** Decodes a string descriptor of `received` bytes: bLength (bounded by what
    was received; an odd last byte is dropped), bDescriptorType 3, then UTF-16LE
    units. False for anything shorter than 2 bytes or of another type. */
bool decodeUsbStringDescriptor(const std::uint8_t* data, std::size_t received, std::u16string& out);

/** The first language id of string descriptor 0; false if it names none. */
bool firstUsbLanguageId(const std::uint8_t* data, std::size_t received, std::uint16_t& languageId);

/** UTF-8 to UTF-16; malformed sequences become U+FFFD, so any bytes give a text. */
std::u16string utf8ToUtf16(const char* text, std::size_t length);
} // namespace platform
