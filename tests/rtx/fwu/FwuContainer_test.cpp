// The container layout as the engine and the tool read it: header checks and
// the walk over the range records with every limit a damaged file can hit.
#include "rtx/fwu/FwuContainer.h"
#include "tests/rtx/fwu/FwuTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

namespace
{
// Stands in for the file during a walk. The counters include reads that fail, so they show what
// the walk asked for and not just what it got.
struct Memory
{
    std::vector<uint8_t> bytes;
    int reads = 0;
    size_t largestRead = 0;
};

int readMemory(void* context, uint64_t offset, uint8_t* buffer, size_t count)
{
    auto* m = static_cast<Memory*>(context);
    ++m->reads;
    m->largestRead = std::max(m->largestRead, count);
    // The offset is tested first so that the subtraction cannot wrap; adding offset and count
    // instead could overflow and let a huge request through.
    if (offset > m->bytes.size() || count > m->bytes.size() - offset)
        return 0;
    std::memcpy(buffer, m->bytes.data() + offset, count);
    return 1;
}

struct Seen
{
    FwuImageKind kind;
    uint32_t address, size;
    uint64_t dataOffset;
};

// Gets both checksums from the walk and makes the comparison itself. Returning 0 refuses the
// record, which the damaged-file cases expect to see reported as FWU_RANGES_CHECKSUM; a refused
// record is not added to the list.
int collect(void* context, FwuImageKind kind, uint32_t, uint32_t address, uint32_t size, uint64_t dataOffset,
            uint16_t stored, uint16_t computed)
{
    if (stored != computed)
        return 0;
    static_cast<std::vector<Seen>*>(context)->push_back({ kind, address, size, dataOffset });
    return 1;
}

FwuRangeWalk walk(Memory& m, std::vector<Seen>& seen)
{
    return FwuWalkRanges(m.bytes.data(), m.bytes.size(), readMemory, &m, collect, &seen);
}

// Leaves a gap of 0x100 after each range, so addresses rise without overlapping: sizes 0, 5, 3, 8
// from 0x1000 land at 0x1000, 0x1100, 0x1205 and 0x1308.
fwutest::Image image(std::initializer_list<size_t> sizes, uint32_t base)
{
    fwutest::Image i;
    uint32_t address = base;
    for (size_t s : sizes)
    {
        i.ranges.push_back({ address, fwutest::pattern(s, address) });
        address += static_cast<uint32_t>(s) + 0x100;
    }
    return i;
}
} // namespace

TEST(FwuContainer, HeaderChecks)
{
    auto file = fwutest::container(image({ 4 }, 0x1000), image({}, 0));
    EXPECT_TRUE(FwuHeaderMagicOk(file.data()));
    EXPECT_TRUE(FwuHeaderChecksumOk(file.data()));

    auto badMagic = file;
    badMagic[2] = 'V';
    EXPECT_FALSE(FwuHeaderMagicOk(badMagic.data()));

    auto badSum = file;
    badSum[60] ^= 1;
    EXPECT_FALSE(FwuHeaderChecksumOk(badSum.data()));

    // Bytes 3, 62 and 63 are outside the checksum and not interpreted.
    auto spare = file;
    // Byte 62 lies behind the stored checksum, which occupies bytes 60 and 61.
    spare[62] = 0x55;
    EXPECT_TRUE(FwuHeaderChecksumOk(spare.data()));
    // The checksum runs over bytes 0 to 59, so byte 3 is covered by it and changing it alone makes
    // the check fail.
    spare[3] = 0x55;
    EXPECT_FALSE(FwuHeaderChecksumOk(spare.data()));
}

TEST(FwuContainer, DescriptorsDecodeAndEncodeAlike)
{
    fwutest::Image lo = image({ 8 }, 0x1000), hi = image({}, 0);
    lo.start = 0x20000;
    lo.size = 0x60000;
    lo.offset = 0x40;
    hi.deviceId = 0x0D9A006B;
    hi.start = 0x80000;
    hi.size = 0x60001;
    const auto file = fwutest::container(lo, hi);

    FwuImageDescriptor d;
    FwuDecodeDescriptor(file.data(), FWU_IMAGE_HI, &d);
    EXPECT_EQ(0x0D9A006Bu, d.deviceId);
    EXPECT_EQ(0x80000u, d.start);
    EXPECT_EQ(0x60001u, d.size);
    EXPECT_EQ(0u, d.rangeCount);
    FwuDecodeDescriptor(file.data(), FWU_IMAGE_LO, &d);
    EXPECT_EQ(0x40u, d.offset);
    EXPECT_EQ(1u, d.rangeCount);
    EXPECT_EQ(0x23, d.linkDate[0]);
    EXPECT_EQ(0x25, d.linkDate[4]);

    // Encoding into a zeroed header means that a field lost on the way would stay zero and show up
    // in the comparison of all 64 bytes. Sealing comes last because the checksum covers both
    // descriptors.
    std::vector<uint8_t> again(64, 0);
    std::memcpy(again.data(), "FWU", 3);
    FwuImageDescriptor both[2];
    FwuDecodeDescriptor(file.data(), FWU_IMAGE_LO, &both[0]);
    FwuDecodeDescriptor(file.data(), FWU_IMAGE_HI, &both[1]);
    FwuEncodeDescriptor(again.data(), FWU_IMAGE_LO, &both[0]);
    FwuEncodeDescriptor(again.data(), FWU_IMAGE_HI, &both[1]);
    FwuSealHeader(again.data());
    EXPECT_TRUE(std::equal(again.begin(), again.end(), file.begin()));
}

TEST(FwuContainer, RecordLayoutUsesSizeModFourFiller)
{
    // Size 0: 12 bytes, checksum of the 8 head bytes alone. Size 5: one filler
    // byte (5 mod 4), not three. Size 3: three filler bytes, not one.
    Memory m{ fwutest::container(image({ 0, 5, 3, 8 }, 0x1000), image({ 1 }, 0x9000)) };
    // A record is an 8-byte head, the data, the filler and 4 closing bytes, and dataOffset points
    // just behind the head. The five records take 12, 18, 18, 20 and 14 bytes, so after the
    // 64-byte header the walk must end at 146, the exact file size.
    std::vector<Seen> seen;
    const FwuRangeWalk w = walk(m, seen);
    ASSERT_EQ(FWU_RANGES_OK, w.error);
    ASSERT_EQ(5u, seen.size());
    EXPECT_EQ(64u + 8, seen[0].dataOffset);
    EXPECT_EQ(64u + 12 + 8, seen[1].dataOffset);            // after the Size 0 record
    EXPECT_EQ(64u + 12 + 18 + 8, seen[2].dataOffset);       // 12 + 5 + 1
    EXPECT_EQ(64u + 12 + 18 + 18 + 8, seen[3].dataOffset);  // 12 + 3 + 3
    EXPECT_EQ(FWU_IMAGE_HI, seen[4].kind);
    EXPECT_EQ(0x9000u, seen[4].address);
    EXPECT_EQ(m.bytes.size(), w.end);
    EXPECT_LE(m.largestRead, 512u);
}

TEST(FwuContainer, ChecksumsAreReadInChunksOfAtMost512Bytes)
{
    Memory m{ fwutest::container(image({ 5000 }, 0), image({}, 0)) };
    std::vector<Seen> seen;
    ASSERT_EQ(FWU_RANGES_OK, walk(m, seen).error);
    EXPECT_EQ(512u, m.largestRead);
    // 5000 data bytes in pieces of at most 512 need at least ten reads, since nine cover only
    // 4608.
    EXPECT_GE(m.reads, 10);
}

TEST(FwuContainer, NoRangesAtAllIsValid)
{
    Memory m{ fwutest::container(image({}, 0), image({}, 0)) };
    std::vector<Seen> seen;
    EXPECT_EQ(FWU_RANGES_OK, walk(m, seen).error);
    EXPECT_TRUE(seen.empty());
}

TEST(FwuContainer, DamagedFilesFailCleanly)
{
    const auto good = fwutest::container(image({ 16, 5 }, 0x1000), image({ 7 }, 0x8000));
    // The records start at 64, 92 and 110: size 16 needs no filler and takes 28 bytes, size 5
    // takes 12 + 5 + 1. The damage below is placed by these offsets, so changing the sizes in the
    // good file means recomputing them.
    const size_t firstRecord = 64, secondRecord = 64 + 28, hiRecord = secondRecord + 18;

    // The expected kind and index name the record where the walk must stop, with the index counted
    // separately within each image.
    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        FwuRangeError error;
        FwuImageKind kind;
        uint32_t index;
    };
    const Case cases[] = {
        { "data byte flipped", [&](auto& f) { f[firstRecord + 8] ^= 0x01; }, FWU_RANGES_CHECKSUM, FWU_IMAGE_LO, 0 },
        { "stored checksum flipped", [&](auto& f) { f[hiRecord + 8 + 7 + 3] ^= 0x80; }, FWU_RANGES_CHECKSUM,
          FWU_IMAGE_HI, 0 },
        { "truncated inside the last record", [&](auto& f) { f.resize(f.size() - 5); }, FWU_RANGES_PAST_END,
          FWU_IMAGE_HI, 0 },
        { "truncated inside a head", [&](auto& f) { f.resize(secondRecord + 4); }, FWU_RANGES_PAST_END,
          FWU_IMAGE_LO, 1 },
        { "size points far past the end",
          [&](auto& f) { fwutest::put32(f, secondRecord + 4, 0xFFFFFF00u); }, FWU_RANGES_PAST_END, FWU_IMAGE_LO, 1 },
        { "huge record count",
          [&](auto& f) {
              // The record count sits 24 bytes into the second 28-byte descriptor. The header
              // checksum is renewed to match, and the walk is expected to read the one real record
              // and then fail at index 1, where the file ends.
              fwutest::put32(f, 4 + 28 + 24, 0xFFFFFFFFu);
              fwutest::put16(f, 60, fwutest::referenceCrc(f.data(), 60));
          },
          FWU_RANGES_PAST_END, FWU_IMAGE_HI, 1 },
        { "address plus size past 32 bits",
          [&](auto& f) {
              // 0xFFFFFFF8 plus 16 bytes passes the 32-bit limit by 8. The record checksum is
              // recomputed over head and data so that a mismatch cannot be the reason for the
              // failure.
              fwutest::put32(f, firstRecord, 0xFFFFFFF8u);
              fwutest::put16(f, firstRecord + 8 + 16, fwutest::referenceCrc(f.data() + firstRecord, 8 + 16));
          },
          FWU_RANGES_ADDRESS_OVERFLOW, FWU_IMAGE_LO, 0 },
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Memory m{ good };
        c.damage(m.bytes);
        std::vector<Seen> seen;
        const FwuRangeWalk w = walk(m, seen);
        EXPECT_EQ(c.error, w.error);
        EXPECT_EQ(c.kind, w.kind);
        EXPECT_EQ(c.index, w.index);
    }
}
