// The virtual radio module on its own, driven by a hand-written host: it must
// notice a host that serves wrong bytes or wrong checksums, or it could not
// vouch for the engine.
#include "sim/VirtualRadioModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace
{
using sim::VirtualRadioModule;

// Builds a mail field by field, low byte first, so that the tests spell out the layouts
// themselves. Each method returns the object, which lets a whole mail be written as one chain.
struct MailBytes
{
    std::vector<uint8_t> b;
    MailBytes& u8(uint32_t v)
    {
        // The cast keeps the low 8 bits, which is why u16 and u32 can hand over shifted values
        // without masking: u16(0x4F03) appends 0x03, then 0x4F.
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    MailBytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    // Low half first, as in u16: 0x1000 becomes 00 10 00 00.
    MailBytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
};
// Counterparts of u16 and u32 for reading. Neither checks the length, so the mail must reach at
// least to at + 1 here and to at + 3 in rd32.
uint16_t rd16(const std::vector<uint8_t>& m, size_t at) { return static_cast<uint16_t>(m[at] | m[at + 1] << 8); }
// The upper half is widened before the shift; as a promoted int, a value of 0x8000 or more would
// be shifted into the sign bit.
uint32_t rd32(const std::vector<uint8_t>& m, size_t at) { return rd16(m, at) | static_cast<uint32_t>(rd16(m, at + 2)) << 16; }

/** A host written here from the mail layouts; corrupt() may spoil what it serves. */
struct HandHost
{
    // Held by reference, so the module must outlive the host.
    VirtualRadioModule& module;
    std::vector<uint8_t> image;   // one range at 0x1000
    bool spoilBlock = false;
    bool spoilChecksum = false;
    std::vector<std::vector<uint8_t>> heard;
    std::vector<uint16_t> asked;  // once updated, a unit is told it is up to date

    // Also called from within hear, so the module can receive an answer while its own sender call
    // is still running.
    void send(const MailBytes& m) { module.receiveFromHost(m.b.data(), m.b.size()); }

    void hear(const uint8_t* mail, size_t length)
    {
        // A copy of its own, because an answer sent below may lead to another call of hear, and a
        // push_back there can move the elements of heard.
        std::vector<uint8_t> m(mail, mail + length);
        heard.push_back(m);
        switch (rd16(m, 0))
        {
            case 0x4F02:
            {
                if (m[2] == 0)
                    break;  // it left
                const uint16_t unit = rd16(m, 3);
                // Looked up before this request is recorded below; the other way round, even the
                // first request would get 0xFF instead of 0x01.
                const bool before = std::find(asked.begin(), asked.end(), unit) != asked.end();
                send(MailBytes().u16(0x4F03).u16(unit).u8(before ? 0xFF : 0x01));
                asked.push_back(unit);
                break;
            }
            case 0x4F05:
                // The five bytes after the unit number are the expectedLinkDate that oneUnit sets.
                // The last two values are the start and the length of the one range served.
                send(MailBytes().u16(0x4F06).u16(rd16(m, 2)).u8(0x24).u8(1).u8(1).u8(0).u8(0).u32(9).u32(1).u32(0x1000)
                         .u32(static_cast<uint32_t>(image.size())));
                break;
            case 0x4F07:
            {
                const uint32_t address = rd32(m, 8), size = rd32(m, 12);
                MailBytes r;
                r.u16(0x4F08).u16(rd16(m, 2)).u32(9).u32(address).u32(size);
                // The image begins at address 0x1000, so address 0x2000 reads from index 0x1000.
                // The request is not checked against the image. Spoiling flips the lowest bit of
                // the sixth byte of a block: 0x5A is served as 0x5B.
                for (uint32_t i = 0; i < size; ++i)
                    r.u8(image[address - 0x1000 + i] ^ (spoilBlock && i == 5 ? 1 : 0));
                send(r);
                break;
            }
            case 0x4F0D:
            {
                uint32_t address = rd32(m, 8);
                MailBytes r;
                r.u16(0x4F0E).u16(rd16(m, 2)).u32(9).u32(address).u8(m[12]);
                // Byte 12 counts the pieces, and their 16-bit sizes follow from byte 13 on: the
                // second is at 15. The pieces lie end to end, so address moves on by each size.
                for (unsigned i = 0; i < m[12]; ++i)
                {
                    const uint16_t size = rd16(m, 13 + 2 * i);
                    // This is the module's own checksum function, so the tests show that a
                    // differing value is noticed, not that the algorithm matches another
                    // implementation.
                    const uint16_t crc = VirtualRadioModule::checksum(image.data() + (address - 0x1000), size);
                    r.u16(size).u16(crc ^ (spoilChecksum ? 1 : 0));
                    address += size;
                }
                send(r);
                break;
            }
            // Other mails get no answer but stay in heard, where a test can look for them, as is
            // done for 0x4F0C.
            default: break;
        }
    }
};

// A unit whose link date differs from the expected one. The image must fit the range of 0x4000
// bytes; the largest used here has 0x3800.
VirtualRadioModule::Unit oneUnit(const std::vector<uint8_t>& image)
{
    VirtualRadioModule::Unit u;
    u.deviceNr = 1;
    u.deviceId = 0x0D9A007F;
    u.linkDate = { 0x23, 1, 1, 0, 0 };
    u.expectedLinkDate = { 0x24, 1, 1, 0, 0 };
    u.rangeStart = 0x1000;
    u.rangeSize = 0x4000;
    u.expectedImage.push_back({ 0x1000, image });
    return u;
}

// The sender must be in place before the first mail. It keeps a reference to the host after this
// returns, so a later module.run() needs the host still alive.
void runUpdate(HandHost& host, VirtualRadioModule& module)
{
    module.setSender([&](uint8_t, const uint8_t* mail, size_t length) { host.hear(mail, length); });
    host.send(MailBytes().u16(0x4F10).u8(1));
    host.send(MailBytes().u16(0x4F00).u8(1).u8(3));
    module.run();
}
} // namespace

TEST(VirtualRadioModule, CompletesWithAFaithfulHost)
{
    std::vector<uint8_t> image(0x2345);
    // 13 is odd, so the bytes take all 256 values before they repeat, and data shifted by a few
    // bytes cannot pass for the right data.
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 13 + 1);
    VirtualRadioModule module({ oneUnit(image) });
    HandHost host{ module, image };
    runUpdate(host, module);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(module.errors().empty()) << module.errors().front();
    EXPECT_EQ(1, module.completedUpdates());
    EXPECT_TRUE(module.holdsExpectedImage(1));
    EXPECT_EQ(3u, module.blocksServed());  // 0x2345 bytes in blocks of 4096
    EXPECT_TRUE(module.terminalIdFeatureSet());
}

// One fault per round, each with a fresh module, so neither fault can hide behind the errors of
// the other.
TEST(VirtualRadioModule, NoticesWrongBytesAndWrongChecksums)
{
    std::vector<uint8_t> image(0x1800, 0x5A);
    for (bool spoilBlock : { true, false })
    {
        VirtualRadioModule module({ oneUnit(image) });
        HandHost host{ module, image };
        host.spoilBlock = spoilBlock;
        host.spoilChecksum = !spoilBlock;
        runUpdate(host, module);
        EXPECT_FALSE(module.errors().empty());
        EXPECT_EQ(0, module.completedUpdates());
    }
}

// In turn: too short to hold a mail number, the unknown number 0x4F99, and 0x4F00 with one value
// where runUpdate sends two. Each must add exactly one error and queue nothing.
TEST(VirtualRadioModule, ShortOrUnknownMailsAreErrors)
{
    VirtualRadioModule module({});
    const uint8_t one = 0x4F;
    module.receiveFromHost(&one, 1);
    const uint8_t unknown[] = { 0x99, 0x4F };
    module.receiveFromHost(unknown, sizeof unknown);
    const uint8_t shortEnable[] = { 0x00, 0x4F, 1 };
    module.receiveFromHost(shortEnable, sizeof shortEnable);
    EXPECT_EQ(3u, module.errors().size());
    EXPECT_EQ(0u, module.queued());
}

TEST(VirtualRadioModule, MisbehavesAtTheUpdateOfTheFaultyUnitOnly)
{
    // Unit 1 is the faulty one, unit 2 behaves; each case leaves the module
    // saying or doing something else about unit 1.
    struct Case
    {
        const char* what;
        VirtualRadioModule::Faults faults;
        uint8_t statusOfUnit1;   // in the status mail after the update request; 0: none sent
        size_t blocksOfUnit1;    // blocks unit 1 asked for
        bool unit1Left;
    };
    auto faulty = [](VirtualRadioModule::Misbehaviour m) {
        auto f = VirtualRadioModule::faultsFor(m);
        f.faultyDeviceNr = 1;
        return f;
    };
    using M = VirtualRadioModule::Misbehaviour;
    const Case cases[] = {
        { "reports no capability", faulty(M::unitReportsNoCapability), 0x1E, 0, false },
        { "reports no response", faulty(M::unitReportsNoResponse), 0x0C, 0, false },
        { "goes silent", faulty(M::unitGoesSilentAfterTheFirstBlock), 0x12, 1, false },
        { "leaves", [] { VirtualRadioModule::Faults f; f.vanishAfterBlocks = 2; f.faultyDeviceNr = 1; return f; }(),
          0x12, 2, true },
    };
    // 0x3800 bytes are three blocks of 4096 and one of 2048. A whole update thus takes 4 blocks,
    // and the unit that leaves after 2 does so in mid-transfer.
    std::vector<uint8_t> image(0x3800, 0x33);
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        auto second = oneUnit(image);
        second.deviceNr = 2;
        VirtualRadioModule module({ oneUnit(image), second }, c.faults);
        HandHost host{ module, image };
        runUpdate(host, module);

        // Zero means none seen yet, so the loop keeps the first status of unit 1 that is not zero.
        uint8_t status = 0;
        bool left = false;
        for (const auto& m : host.heard)
        {
            if (rd16(m, 0) == 0x4F0C && status == 0 && m.size() > 5 + 1)
                status = m[5 + 1];  // BusyDeviceNr, StatusLength, then one status per unit from 0
            if (rd16(m, 0) == 0x4F02 && m[2] == 0 && rd16(m, 3) == 1)
                left = true;
        }
        EXPECT_EQ(status, c.statusOfUnit1);
        EXPECT_EQ(left, c.unit1Left);
        // The unit that goes silent holds up the queue, so unit 2 gets no update in that case. In
        // the others unit 2 must still complete.
        EXPECT_EQ(module.completedUpdates(), c.faults.silentAfterBlocks == 1 ? 0 : 1) << "unit 2 is updated";
        // Takes off the 4 blocks of unit 2 where it was updated: when unit 1 leaves, 6 - 4 gives
        // 2. With fewer than 4 served, the unsigned difference wraps and the check fails.
        EXPECT_EQ(module.blocksServed() - (c.faults.silentAfterBlocks == 1 ? 0 : 4), c.blocksOfUnit1);
    }
}

TEST(VirtualRadioModule, ListsEveryMisbehaviourOnceInOrder)
{
    const auto& table = VirtualRadioModule::misbehaviours();
    for (size_t i = 0; i < table.size(); ++i)
    {
        EXPECT_EQ(static_cast<size_t>(table[i].which), i);
        // Comparing with the earlier entries only covers each pair of names once.
        for (size_t j = 0; j < i; ++j)
            EXPECT_STRNE(table[i].name, table[j].name);
    }
    EXPECT_EQ(table.back().which, VirtualRadioModule::Misbehaviour::unitNotNotifiedAfterItsUpdate)
        << "a new one must be listed";
}

TEST(VirtualRadioModule, HeldAfterAnUpdateServesTheNextUnitOnlyOnceReleased)
{
    // A release given before the first transfer ends (the host may know its
    // end before the module says so) must not be lost.
    for (const bool releasedAhead : { false, true })
    {
        SCOPED_TRACE(releasedAhead ? "released ahead" : "released after");
        std::vector<uint8_t> image(0x1800, 0x5A);
        // Same image and range as the first unit, so one HandHost can serve both.
        auto second = oneUnit(image);
        second.deviceNr = 2;
        VirtualRadioModule module({ oneUnit(image), second });
        module.holdAfterEachUpdate(true);
        if (releasedAhead)
            module.releaseNextUpdate();
        HandHost host{ module, image };
        runUpdate(host, module);
        if (!releasedAhead)
        {
            EXPECT_EQ(module.completedUpdates(), 1) << "the second unit waits";
            EXPECT_FALSE(module.holdsExpectedImage(2));
            // The release only permits the next update; the run that follows carries it out.
            module.releaseNextUpdate();
            module.run();
        }
        EXPECT_EQ(module.completedUpdates(), 2);
        EXPECT_TRUE(module.holdsExpectedImage(2));
        EXPECT_TRUE(module.errors().empty()) << module.errors().front();
        module.releaseNextUpdate();  // nothing waits: no second start of anything
        module.run();
        EXPECT_EQ(module.completedUpdates(), 2);
        EXPECT_TRUE(module.errors().empty()) << module.errors().front();
    }
}
