// The virtual radio module on its own, driven by a hand-written host: it must
// notice a host that serves wrong bytes or wrong checksums, or it could not
// vouch for the engine.
#include "sim/VirtualRadioModule.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using sim::VirtualRadioModule;

struct Bytes
{
    std::vector<uint8_t> b;
    Bytes& u8(uint32_t v)
    {
        b.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v).u8(v >> 8); }
    Bytes& u32(uint32_t v) { return u16(v).u16(v >> 16); }
};
uint16_t rd16(const std::vector<uint8_t>& m, size_t at) { return static_cast<uint16_t>(m[at] | m[at + 1] << 8); }
uint32_t rd32(const std::vector<uint8_t>& m, size_t at) { return rd16(m, at) | static_cast<uint32_t>(rd16(m, at + 2)) << 16; }

/** A host written here from the mail layouts; corrupt() may spoil what it serves. */
struct HandHost
{
    VirtualRadioModule& module;
    std::vector<uint8_t> image;   // one range at 0x1000
    bool spoilBlock = false;
    bool spoilChecksum = false;
    std::vector<std::vector<uint8_t>> heard;
    bool asked = false;  // once updated, the unit is told it is up to date

    void send(const Bytes& m) { module.receiveFromHost(m.b.data(), m.b.size()); }

    void hear(const uint8_t* mail, size_t length)
    {
        std::vector<uint8_t> m(mail, mail + length);
        heard.push_back(m);
        switch (rd16(m, 0))
        {
            case 0x4F02:
                send(Bytes().u16(0x4F03).u16(rd16(m, 3)).u8(asked ? 0xFF : 0x01));
                asked = true;
                break;
            case 0x4F05:
                send(Bytes().u16(0x4F06).u16(rd16(m, 2)).u8(0x24).u8(1).u8(1).u8(0).u8(0).u32(9).u32(1).u32(0x1000)
                         .u32(static_cast<uint32_t>(image.size())));
                break;
            case 0x4F07:
            {
                const uint32_t address = rd32(m, 8), size = rd32(m, 12);
                Bytes r;
                r.u16(0x4F08).u16(rd16(m, 2)).u32(9).u32(address).u32(size);
                for (uint32_t i = 0; i < size; ++i)
                    r.u8(image[address - 0x1000 + i] ^ (spoilBlock && i == 5 ? 1 : 0));
                send(r);
                break;
            }
            case 0x4F0D:
            {
                uint32_t address = rd32(m, 8);
                Bytes r;
                r.u16(0x4F0E).u16(rd16(m, 2)).u32(9).u32(address).u8(m[12]);
                for (unsigned i = 0; i < m[12]; ++i)
                {
                    const uint16_t size = rd16(m, 13 + 2 * i);
                    const uint16_t crc = VirtualRadioModule::checksum(image.data() + (address - 0x1000), size);
                    r.u16(size).u16(crc ^ (spoilChecksum ? 1 : 0));
                    address += size;
                }
                send(r);
                break;
            }
            default: break;
        }
    }
};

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

void runUpdate(HandHost& host, VirtualRadioModule& module)
{
    module.setSender([&](uint8_t, const uint8_t* mail, size_t length) { host.hear(mail, length); });
    host.send(Bytes().u16(0x4F10).u8(1));
    host.send(Bytes().u16(0x4F00).u8(1).u8(3));
    module.run();
}
} // namespace

TEST(VirtualRadioModule, CompletesWithAFaithfulHost)
{
    std::vector<uint8_t> image(0x2345);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 13 + 1);
    VirtualRadioModule module({ oneUnit(image) });
    HandHost host{ module, image };
    runUpdate(host, module);
    EXPECT_TRUE(module.errors().empty()) << module.errors().front();
    EXPECT_EQ(1, module.completedUpdates());
    EXPECT_TRUE(module.holdsExpectedImage(1));
    EXPECT_EQ(3u, module.blocksServed());  // 0x2345 bytes in blocks of 4096
    EXPECT_TRUE(module.terminalIdFeatureSet());
}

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
