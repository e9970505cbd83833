#pragma once
// Builders of .fwu containers for the tests, written from the file format's
// description with their own bitwise checksum, so that a mistake shared with
// the engine's table-driven code cannot hide itself.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace fwutest
{
/** CRC-16/CCITT-FALSE, bit by bit. */
inline std::uint16_t referenceCrc(const std::uint8_t* data, std::size_t count, std::uint16_t crc = 0xFFFF)
{
    for (std::size_t i = 0; i < count; ++i)
    {
        crc ^= static_cast<std::uint16_t>(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? static_cast<std::uint16_t>((crc << 1) ^ 0x1021) : static_cast<std::uint16_t>(crc << 1);
    }
    return crc;
}

inline void put16(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x)
{
    v[at] = static_cast<std::uint8_t>(x);
    v[at + 1] = static_cast<std::uint8_t>(x >> 8);
}
inline void put32(std::vector<std::uint8_t>& v, std::size_t at, std::uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(x >> (8 * i));
}

struct Range
{
    std::uint32_t address;
    std::vector<std::uint8_t> data;
};

struct Image
{
    std::uint32_t deviceId = 0x0D9A007F;
    std::uint32_t start = 0;
    std::uint32_t size = 0;
    std::uint8_t linkDate[5] = { 0x23, 0x11, 0x14, 0x10, 0x25 };
    std::vector<Range> ranges;
    std::uint32_t offset = 0;
};

/** Deterministic bytes that differ from address to address. */
inline std::vector<std::uint8_t> pattern(std::size_t count, std::uint32_t seed)
{
    std::vector<std::uint8_t> v(count);
    std::uint32_t s = seed * 747796405u + 2891336453u;
    for (auto& b : v)
    {
        s = s * 1664525u + 1013904223u;
        b = static_cast<std::uint8_t>(s >> 24);
    }
    return v;
}

/** A complete container: header, lo records, hi records. */
inline std::vector<std::uint8_t> container(const Image& lo, const Image& hi)
{
    std::vector<std::uint8_t> f(64, 0);
    f[0] = 'F';
    f[1] = 'W';
    f[2] = 'U';
    const Image* images[2] = { &lo, &hi };
    for (int i = 0; i < 2; ++i)
    {
        const std::size_t d = 4 + 28 * static_cast<std::size_t>(i);
        put32(f, d + 0, images[i]->offset);
        put32(f, d + 4, images[i]->start);
        put32(f, d + 8, images[i]->size);
        put32(f, d + 12, images[i]->deviceId);
        for (int k = 0; k < 5; ++k)
            f[d + 16 + static_cast<std::size_t>(k)] = images[i]->linkDate[k];
        put32(f, d + 24, static_cast<std::uint32_t>(images[i]->ranges.size()));
    }
    put16(f, 60, referenceCrc(f.data(), 60));
    for (const Image* image : images)
        for (const Range& r : image->ranges)
        {
            const std::size_t at = f.size();
            const std::size_t size = r.data.size();
            const std::size_t filler = size % 4;
            f.resize(at + 12 + size + filler, 0xAA);
            put32(f, at, r.address);
            put32(f, at + 4, static_cast<std::uint32_t>(size));
            std::copy(r.data.begin(), r.data.end(), f.begin() + static_cast<std::ptrdiff_t>(at + 8));
            put16(f, at + 8 + size + filler, referenceCrc(f.data() + at, 8 + size));
        }
    return f;
}

inline void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
        return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

/** The engine's mail fuzzer serves this container, and its seed recorder
    updates a virtual unit from it: only a hi image, for the unit
    (0x0D9A007F, 0x80000, 0x60000), with one range a byte longer than a block
    and one short range. */
inline std::vector<std::uint8_t> fuzzServedContainer()
{
    Image lo;
    lo.deviceId = 0;
    for (auto& b : lo.linkDate)
        b = 0;
    Image hi;
    hi.start = 0x80000;
    hi.size = 0x60000;
    const std::uint8_t date[5] = { 0x23, 0, 0, 0, 0 };
    std::copy(date, date + 5, hi.linkDate);
    for (const auto& r : { std::pair<std::uint32_t, std::size_t>{ 0x80000, 0x1003 }, { 0x90000, 0x20 } })
    {
        Range range{ r.first, std::vector<std::uint8_t>(r.second) };
        for (std::size_t i = 0; i < r.second; ++i)
            range.data[i] = static_cast<std::uint8_t>(i * 7);
        hi.ranges.push_back(std::move(range));
    }
    return container(lo, hi);
}
} // namespace fwutest
