// varnok-fwimage OUTPUT LENGTH VERSION_WORD NAME
//
// Writes a flash image of LENGTH bytes that looks like the application of a
// small Cortex-M product: an interrupt vector table (initial stack pointer,
// Thumb handler addresses), the version word in the free slot at byte
// offsets 32 and 33 (low byte first), a name string, and pseudo-random code
// bytes to the end. Every byte, the last page's included, depends on NAME, so
// a device that skipped or truncated a page cannot look up to date.
// The output depends on nothing but the arguments.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr std::size_t versionOffset = 32;
constexpr std::size_t vectorCount = 48;         // 16 core exceptions + 32 interrupts
constexpr std::size_t nameOffset = vectorCount * 4;
constexpr std::uint32_t flashBase = 0x08000000;
constexpr std::uint32_t stackTop = 0x20002000;

std::uint64_t fnv1a(const std::string& text)
{
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : text)
        h = (h ^ c) * 0x100000001b3ULL;
    return h;
}

/** splitmix64: small, well mixed and the same on every build machine. */
struct Random
{
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
};

void put32(std::vector<unsigned char>& image, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        image[offset + static_cast<std::size_t>(i)] = static_cast<unsigned char>(value >> (8 * i));
}

bool parseNumber(const char* text, unsigned long max, unsigned long& value)
{
    char* end = nullptr;
    value = std::strtoul(text, &end, 0);
    return end != text && *end == '\0' && value <= max;
}
} // namespace

int main(int argc, char** argv)
{
    unsigned long length = 0, versionWord = 0;
    if (argc != 5 || !parseNumber(argv[2], 0x100000, length) || !parseNumber(argv[3], 0xFFFF, versionWord))
    {
        std::fprintf(stderr, "usage: varnok-fwimage OUTPUT LENGTH VERSION_WORD NAME\n");
        return 2;
    }
    const std::string name = argv[4];
    const std::string label = "Varnok " + name + " application";
    if (length < nameOffset + label.size() + 1)
    {
        std::fprintf(stderr, "varnok-fwimage: %lu bytes cannot hold a vector table\n", length);
        return 2;
    }

    std::vector<unsigned char> image(length, 0);
    Random random{ fnv1a(name) };

    // Vector table. Slots 7 to 10 are reserved by the core; the version word
    // lives in slot 8.
    put32(image, 0, stackTop);
    const std::uint32_t codeSpan = static_cast<std::uint32_t>(length) - 0x400;
    for (std::size_t slot = 1; slot < vectorCount; ++slot)
    {
        if (slot >= 7 && slot <= 10)
            continue;
        const auto offset = 0x200 + static_cast<std::uint32_t>(random.next() % codeSpan);
        put32(image, slot * 4, (flashBase + offset) | 1u);
    }
    image[versionOffset] = static_cast<unsigned char>(versionWord & 0xFF);
    image[versionOffset + 1] = static_cast<unsigned char>(versionWord >> 8);

    std::memcpy(&image[nameOffset], label.c_str(), label.size() + 1);

    for (std::size_t i = nameOffset + label.size() + 1; i < length; ++i)
        image[i] = static_cast<unsigned char>(random.next() >> 56);

    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out)
    {
        std::fprintf(stderr, "varnok-fwimage: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
