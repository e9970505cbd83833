// The virtual Skylet reads the carried containers itself; when it reads them
// wrong, every whole-update test would be testing against the wrong image.
#include "sim/VirtualSkylet.h"

#include "resources/FwuImages.h"

#include <gtest/gtest.h>

TEST (VirtualSkyletContainer, BothBanksOfBothCarriedImagesAreRead)
{
    struct Case
    {
        varnok::resources::Blob blob;
        bool hi;
        std::uint32_t deviceId, start;
    };
    const Case cases[] = {
        { varnok::resources::fwuImageA(), false, 0x0D9A007F, 0x20000 },
        { varnok::resources::fwuImageA(), true, 0x0D9A007F, 0x80000 },
        { varnok::resources::fwuImageB(), false, 0x0D9A006B, 0x10000 },
        { varnok::resources::fwuImageB(), true, 0x0D9A006B, 0x40000 },
    };
    for (const auto& c : cases)
    {
        const auto bank = sim::readFwuBank (c.blob.data, c.blob.size, c.hi);
        // Stops here on an unreadable bank, since the checks below would only compare fields of a
        // failed read.
        ASSERT_TRUE (bank.valid) << std::hex << c.start;
        EXPECT_EQ (bank.deviceId, c.deviceId);
        EXPECT_EQ (bank.start, c.start);
        // The loop over the ranges would pass with nothing in it, so an empty list is ruled out
        // first.
        EXPECT_FALSE (bank.ranges.empty());
        const sim::VirtualRadioModule::LinkDate carried { { 0x23, 0x11, 0x14, 0x10, 0x25 } };
        EXPECT_EQ (bank.linkDate, carried);
        for (const auto& r : bank.ranges)
        {
            EXPECT_GE (r.address, bank.start);
            // The bank's end is worked out in 64 bits so that it cannot wrap. It is exclusive: in
            // the first case a range may end exactly at 0x20000 plus the bank's size.
            EXPECT_LE (r.address + r.bytes.size(), std::uint64_t (bank.start) + bank.size);
        }
    }
}

TEST (VirtualSkyletContainer, DamagedContainersAreRefused)
{
    const auto blob = varnok::resources::fwuImageB();
    std::vector<std::uint8_t> bytes (blob.data, blob.data + blob.size);

    auto damaged = bytes;
    // Flipping a bit changes the byte whatever it holds, where assigning a fixed value might write
    // what is already there.
    damaged[0x1000] ^= 0x01;  // inside the first lo range's data
    EXPECT_FALSE (sim::readFwuBank (damaged.data(), damaged.size(), false).valid);
    EXPECT_FALSE (sim::readFwuBank (damaged.data(), damaged.size(), true).valid) << "the hi records follow the lo ones";

    // Starts again from the intact bytes, so that the header is the only damage.
    damaged = bytes;
    damaged[10] ^= 0x01;  // header
    EXPECT_FALSE (sim::readFwuBank (damaged.data(), damaged.size(), false).valid);

    // The cut is at the end of the file, so the hi bank is the one asked for.
    EXPECT_FALSE (sim::readFwuBank (bytes.data(), bytes.size() - 3, true).valid);
    EXPECT_FALSE (sim::readFwuBank (bytes.data(), 63, false).valid);
    EXPECT_FALSE (sim::readFwuBank (nullptr, 0, false).valid);
}
