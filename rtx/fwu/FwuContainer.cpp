/*
 * Translates between the raw 64 header bytes and decoded descriptors, checks or stores the header
 * checksum, and walks the range records that follow. The walk takes its record counts from the
 * descriptors and its data through the caller's reader, testing each record against the file size
 * before reading its contents. It does not look at the magic or the header checksum, so a caller
 * has to test those first. Nothing is remembered between calls.
 */
#include "rtx/fwu/FwuContainer.h"

#include "rtx/fwu/FwuCrc.h"

#include <string.h>

namespace
{
// The lo descriptor starts at byte 4 and the hi one at 4 + 28 = 32. The latter ends at byte 60,
// exactly where the checksum begins.
const uint8_t* descriptorBytes(const uint8_t* header, FwuImageKind kind)
{
    return header + 4u + (kind == FWU_IMAGE_HI ? FWU_DESCRIPTOR_SIZE : 0u);
}
} // namespace

void FwuDecodeDescriptor(const uint8_t* header, FwuImageKind kind, FwuImageDescriptor* out)
{
    const uint8_t* d = descriptorBytes(header, kind);
    out->offset = FwuGetLe32(d + 0);
    out->start = FwuGetLe32(d + 4);
    out->size = FwuGetLe32(d + 8);
    out->deviceId = FwuGetLe32(d + 12);
    memcpy(out->linkDate, d + 16, FWU_LINK_DATE_SIZE);
    // The link date ends at byte 20; bytes 21 to 23 are skipped, which puts the count at 24.
    out->rangeCount = FwuGetLe32(d + 24);
}

// Changes bytes under the header checksum, so FwuSealHeader must run after the last descriptor is
// written.
void FwuEncodeDescriptor(uint8_t* header, FwuImageKind kind, const FwuImageDescriptor* descriptor)
{
    uint8_t* d = header + 4u + (kind == FWU_IMAGE_HI ? FWU_DESCRIPTOR_SIZE : 0u);
    FwuPutLe32(d + 0, descriptor->offset);
    FwuPutLe32(d + 4, descriptor->start);
    FwuPutLe32(d + 8, descriptor->size);
    FwuPutLe32(d + 12, descriptor->deviceId);
    memcpy(d + 16, descriptor->linkDate, FWU_LINK_DATE_SIZE);
    // The checksum covers these gap bytes too, so clearing them makes equal descriptors produce
    // equal headers.
    memset(d + 21, 0, 3);
    FwuPutLe32(d + 24, descriptor->rangeCount);
}

int FwuHeaderMagicOk(const uint8_t* header)
{
    return header[0] == 'F' && header[1] == 'W' && header[2] == 'U';
}

int FwuHeaderChecksumOk(const uint8_t* header)
{
    return FwuCrc(header, FWU_HEADER_CRC_SPAN) == FwuGetLe16(header + FWU_HEADER_CRC_SPAN);
}

// Bytes 0 to 2 must hold the magic before this call, since neither this function nor
// FwuEncodeDescriptor writes it.
void FwuSealHeader(uint8_t* header)
{
    FwuPutLe16(header + FWU_HEADER_CRC_SPAN, FwuCrc(header, FWU_HEADER_CRC_SPAN));
}

FwuRangeWalk FwuWalkRanges(const uint8_t* header, uint64_t fileSize, FwuReadAtFn read, void* readContext,
                           FwuRangeVisitFn visit, void* visitContext)
{
    FwuRangeWalk walk = { FWU_RANGES_OK, FWU_IMAGE_LO, 0, 0, 0 };
    // Declared outside the image loop because the hi records start where the lo records end; the
    // header stores no offset that the walk uses.
    uint64_t position = FWU_HEADER_SIZE;
    uint8_t chunk[FWU_RANGE_CHECK_CHUNK];
    FwuRangeWalk firstFailure = walk;
    // A checksum mismatch noted earlier wins over the error that ends the walk, so the result
    // names the first bad record and not the last one reached.
    auto failure = [&](FwuRangeError error) {
        if (firstFailure.error != FWU_RANGES_OK)
            return firstFailure;
        walk.error = error;
        return walk;
    };

    for (int image = FWU_IMAGE_LO; image <= FWU_IMAGE_HI; ++image)
    {
        const FwuImageKind kind = static_cast<FwuImageKind>(image);
        FwuImageDescriptor descriptor;
        FwuDecodeDescriptor(header, kind, &descriptor);
        // Starts again for each image: the 32-bit limit applies to lo and hi separately.
        uint64_t imageTotal = 0;

        for (uint32_t index = 0; index < descriptor.rangeCount; ++index)
        {
            walk.kind = kind;
            walk.index = index;
            walk.offset = position;

            // Every record holds at least its head and checksum, so an absurd
            // count ends here at the file's end, not in a long loop.
            if (position + FWU_RANGE_HEAD_SIZE + 2u > fileSize)
                return failure(FWU_RANGES_PAST_END);
            uint8_t head[FWU_RANGE_HEAD_SIZE];
            if (!read(readContext, position, head, sizeof head))
                return failure(FWU_RANGES_READ_FAILED);
            const uint32_t address = FwuGetLe32(head);
            const uint32_t size = FwuGetLe32(head + 4);
            // The two spare bytes after the checksum are never read, so a file
            // may end right after the last checksum.
            if (position + FwuRecordLength(size) - 2u > fileSize)
                return failure(FWU_RANGES_PAST_END);
            // A range may end exactly at the top of the address space: 0xFFFFFFF0 with size 0x10
            // passes, with size 0x11 it fails.
            if ((uint64_t)address + size > 0x100000000ull)
                return failure(FWU_RANGES_ADDRESS_OVERFLOW);
            imageTotal += size;
            if (imageTotal > 0xFFFFFFFFull)
                return failure(FWU_RANGES_TOTAL_OVERFLOW);

            // The checksum covers address and size as well as the data, so a record of size 0
            // still has one to compare. The filler bytes are left out.
            uint16_t crc = FwuCrcUpdate(FWU_CRC_INIT, head, sizeof head);
            uint64_t dataOffset = position + FWU_RANGE_HEAD_SIZE;
            uint32_t left = size;
            while (left > 0)
            {
                const size_t n = left < FWU_RANGE_CHECK_CHUNK ? left : FWU_RANGE_CHECK_CHUNK;
                if (!read(readContext, dataOffset + (size - left), chunk, n))
                    return failure(FWU_RANGES_READ_FAILED);
                crc = FwuCrcUpdate(crc, chunk, n);
                left -= static_cast<uint32_t>(n);
            }
            // With size 5 there is 1 filler byte, so the checksum lies 8 + 5 + 1 = 14 bytes into
            // the record and the next record starts at 18.
            const uint64_t crcOffset = dataOffset + size + FwuRecordFiller(size);
            uint8_t stored[2];
            if (!read(readContext, crcOffset, stored, sizeof stored))
                return failure(FWU_RANGES_READ_FAILED);
            const uint16_t storedCrc = FwuGetLe16(stored);
            const int goOn = visit != nullptr
                                 ? visit(visitContext, kind, index, address, size, dataOffset, storedCrc, crc)
                                 : storedCrc == crc;
            // Noted before goOn is looked at, so a visitor that declines because of a bad checksum
            // yields FWU_RANGES_CHECKSUM and not FWU_RANGES_REFUSED.
            if (storedCrc != crc && firstFailure.error == FWU_RANGES_OK)
            {
                firstFailure = walk;
                firstFailure.error = FWU_RANGES_CHECKSUM;
            }
            if (!goOn)
            {
                if (firstFailure.error != FWU_RANGES_OK)
                    return firstFailure;
                walk.error = FWU_RANGES_REFUSED;
                return walk;
            }
            // Steps over the two checksum bytes and the two spare ones. After the last record this
            // can lie up to two bytes past the file's end.
            position = crcOffset + 4u;
        }
    }
    if (firstFailure.error != FWU_RANGES_OK)
        return firstFailure;
    walk.end = position;
    return walk;
}

const char* FwuRangeErrorText(FwuRangeError error)
{
    switch (error)
    {
        case FWU_RANGES_OK: return "ok";
        case FWU_RANGES_READ_FAILED: return "read failed";
        case FWU_RANGES_PAST_END: return "range record runs past the end of the file";
        case FWU_RANGES_ADDRESS_OVERFLOW: return "range address plus size exceeds 32 bits";
        case FWU_RANGES_TOTAL_OVERFLOW: return "range sizes add up past 32 bits";
        case FWU_RANGES_CHECKSUM: return "range checksum differs";
        case FWU_RANGES_REFUSED: return "refused";
    }
    return "unknown";
}
