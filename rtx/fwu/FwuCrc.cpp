/*
 * Computes the checksum a byte at a time from a 256-entry table, in pieces or over one buffer.
 */
#include "rtx/fwu/FwuCrc.h"

namespace
{
struct FwuCrcTable
{
    uint16_t entry[256];

    constexpr FwuCrcTable() : entry()
    {
        for (unsigned byte = 0; byte < 256; ++byte)
        {
            // Entry 1 starts as 0x0100, reaches 0x8000 after seven shifts, and the eighth leaves
            // 0x1021.
            uint16_t crc = static_cast<uint16_t>(byte << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = static_cast<uint16_t>((crc & 0x8000u) ? ((crc << 1) ^ 0x1021u) : (crc << 1));
            entry[byte] = crc;
        }
    }
};

// Built by the compiler: no start-up work and no first-use race.
constexpr FwuCrcTable fwuCrcTable;
} // namespace

// Passing one call's result into the next equals a single call over the joined bytes.
uint16_t FwuCrcUpdate(uint16_t crc, const uint8_t* data, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ fwuCrcTable.entry[((crc >> 8) ^ data[i]) & 0xFFu]);
    return crc;
}

uint16_t FwuCrc(const uint8_t* data, size_t count)
{
    return FwuCrcUpdate(FWU_CRC_INIT, data, count);
}
