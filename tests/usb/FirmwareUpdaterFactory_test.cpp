#include "usb/FirmwareUpdaterFactory.h"
#include "usb/VendorId.h"

#include <gtest/gtest.h>

namespace
{
struct ProductCase
{
    const char* name;
    std::uint16_t productId;
    std::uint32_t imageSize;
    VersionTriple imageVersion;
};

void PrintTo(const ProductCase& c, std::ostream* os) { *os << c.name; }

class WiredProductUpdater : public ::testing::TestWithParam<ProductCase>
{
};

TEST_P(WiredProductUpdater, IsItsOwn)
{
    const auto& c = GetParam();
    const auto updater = createFirmwareUpdater(c.name);
    ASSERT_NE(updater, nullptr);
    EXPECT_EQ(updater->vendorId, kVarnokVendorId);
    EXPECT_EQ(updater->productId, c.productId);
    EXPECT_EQ(updater->imageSize, c.imageSize);
    EXPECT_EQ(updater->imageVersion, c.imageVersion);
    EXPECT_NE(updater->image, nullptr);
    EXPECT_TRUE(updater->firmwareVersion.isNone());
    EXPECT_EQ(updater->pageSize, 0);
    EXPECT_EQ(updater->resetRequestTime, 0u);
    EXPECT_FALSE(updater->device.isOpen());
}

INSTANTIATE_TEST_SUITE_P(Catalogue, WiredProductUpdater,
                         ::testing::Values(ProductCase{ "Brisko", 9, 23552, { 1, 1, 0 } },
                                           ProductCase{ "QZ-3", 11, 18432, { 1, 3, 0 } },
                                           ProductCase{ "Varnok Camtrel XR", 27, 47104, { 2, 0, 1 } }));

TEST(CreateFirmwareUpdater, NamesWithoutAWiredUpdaterGetNone)
{
    // The match is exact: "brisko" fails on case, "QZ-3 " on its trailing space and "Camtrel XR"
    // on the missing first word.
    for (const char* name : { "Skylet", "Mixbay Pro", "Varnok Delvo Mini", "", "brisko", "QZ-3 ", "Camtrel XR",
                              "varnok camtrel xr" })
        EXPECT_EQ(createFirmwareUpdater(name), nullptr) << name;
}

TEST(VersionWord, DecodesMajorMinorPatch)
{
    EXPECT_EQ(decodeVersionWord(0x0201), (VersionTriple{ 2, 0, 1 }));
    // The high byte is the major, the next four bits the minor and the low four the patch, so
    // 0x1AB0 splits into 0x1A, 0xB and 0.
    EXPECT_EQ(decodeVersionWord(0x1AB0), (VersionTriple{ 0x1A, 0xB, 0 }));
    EXPECT_EQ(decodeVersionWord(0xFFFF), (VersionTriple{ 0xFF, 0xF, 0xF }));  // a version, not "none"
}
} // namespace
