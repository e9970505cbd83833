/*
 * Compares the checksum with fixed results and with a separate bitwise implementation, and shows
 * that a running value can be carried from one piece of data to the next.
 */
#include "rtx/fwu/FwuCrc.h"
#include "tests/rtx/fwu/FwuTestFiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

TEST(FwuCrc, KnownValues)
{
    const char* check = "123456789";
    EXPECT_EQ(0x29B1, FwuCrc(reinterpret_cast<const uint8_t*>(check), std::strlen(check)));
    EXPECT_EQ(0xFFFF, FwuCrc(nullptr, 0));
    const uint8_t zero = 0;
    EXPECT_EQ(0xE1F0, FwuCrc(&zero, 1));
}

TEST(FwuCrc, AgreesWithBitwiseReferenceOnRandomBuffers)
{
    // The fixed seed repeats the same buffers on each run, so a failure can be reproduced.
    std::mt19937 random(1234);
    for (int round = 0; round < 200; ++round)
    {
        std::vector<uint8_t> data(random() % 3000);
        for (auto& b : data)
            b = static_cast<uint8_t>(random());
        ASSERT_EQ(fwutest::referenceCrc(data.data(), data.size()), FwuCrc(data.data(), data.size()))
            << "length " << data.size();

        // Continuing in pieces gives the same as one pass.
        const size_t cut = data.empty() ? 0 : random() % data.size();
        // The cut may be 0, which also covers an empty first piece.
        const uint16_t first = FwuCrcUpdate(FWU_CRC_INIT, data.data(), cut);
        EXPECT_EQ(FwuCrc(data.data(), data.size()), FwuCrcUpdate(first, data.data() + cut, data.size() - cut));
    }
}
