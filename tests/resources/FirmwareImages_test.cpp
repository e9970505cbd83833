/*
 * Checks the carried firmware images against a table of expected values. Each row of imageCases
 * runs through both parameterised tests, one for length and version bytes and one for the variety
 * of byte values in each 1024-byte page. A last test compares two images directly, so a new row
 * does not extend it.
 */
#include "resources/FirmwareImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace
{
struct ImageCase
{
    const char* product;
    varnok::resources::Blob (*image)();
    std::size_t length;
    unsigned char versionLow, versionHigh;
};

const ImageCase imageCases[] = {
    { "Brisko", &varnok::resources::briskoFirmware, 23552, 0x10, 0x01 },
    { "QZ-3", &varnok::resources::qz3Firmware, 18432, 0x30, 0x01 },
    { "Camtrel XR", &varnok::resources::camtrelXRFirmware, 47104, 0x01, 0x02 },
};

void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.product; }

class CarriedImage : public ::testing::TestWithParam<ImageCase>
{
};

TEST_P(CarriedImage, HasTheProductsLengthAndVersionWord)
{
    const auto& c = GetParam();
    const auto blob = c.image();
    ASSERT_EQ(blob.size, c.length);
    EXPECT_EQ(blob.size % 1024, 0u);
    EXPECT_EQ(blob.data[32], c.versionLow);
    EXPECT_EQ(blob.data[33], c.versionHigh);
}

// A virtual device starts with erased (0xFF) or zeroed flash; if a whole page
// of the image were uniform, a skipped write of it could go unnoticed.
TEST_P(CarriedImage, NoPageIsUniform)
{
    const auto blob = GetParam().image();
    for (std::size_t page = 0; page + 1024 <= blob.size; page += 1024)
    {
        const std::set<unsigned char> values(blob.data + page, blob.data + page + 1024);
        EXPECT_GT(values.size(), 16u) << "page at " << page;
    }
}

INSTANTIATE_TEST_SUITE_P(Products, CarriedImage, ::testing::ValuesIn(imageCases),
                         [](const auto& info) {
                             // The test framework accepts only letters, digits and underscores in
                             // a parameter name, so hyphens and spaces are dropped; the shortened
                             // names must still be unique.
                             std::string n = info.param.product;
                             n.erase(std::remove_if(n.begin(), n.end(), [](char ch) { return !std::isalnum((unsigned char) ch); }), n.end());
                             return n;
                         });

TEST(CarriedImages, DifferFromEachOther)
{
    const auto a = varnok::resources::briskoFirmware();
    const auto b = varnok::resources::qz3Firmware();
    // The shorter image sets the length, so reading the longer one stays in bounds. Starting at 64
    // leaves out the version bytes, which differ anyway.
    EXPECT_FALSE(std::equal(b.data + 64, b.data + b.size, a.data + 64));
}
} // namespace
