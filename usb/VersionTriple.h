#pragma once
// Firmware versions of the wired products. One 16-bit word carries them
// everywhere (in the carried image, in the bootloader's "V" reply and as the
// USB release number of the running application): high byte major, upper
// nibble of the low byte minor, lower nibble patch.
#include <cstdint>

struct VersionTriple
{
    std::uint8_t major = 0xFF;
    std::uint8_t minor = 0xFF;
    std::uint8_t patch = 0xFF;

    /** 0xFF in all three: the device has no version to tell. */
    static constexpr VersionTriple none() { return {}; }
    constexpr bool isNone() const { return major == 0xFF && minor == 0xFF && patch == 0xFF; }

    constexpr bool operator==(const VersionTriple& other) const
    {
        return major == other.major && minor == other.minor && patch == other.patch;
    }
    constexpr bool operator!=(const VersionTriple& other) const { return !(*this == other); }
};

constexpr std::uint16_t encodeVersionWord(const VersionTriple& v)
{
    return static_cast<std::uint16_t>((v.major << 8) | ((v.minor & 0x0F) << 4) | (v.patch & 0x0F));
}

constexpr VersionTriple decodeVersionWord(std::uint16_t word)
{
    return { static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>((word >> 4) & 0x0F),
             static_cast<std::uint8_t>(word & 0x0F) };
}
