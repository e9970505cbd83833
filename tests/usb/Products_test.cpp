// The product table holds together: each row is its own product, no two
// products share a name or a USB product id, and what a row points at (its
// carried image, its pictures) is there and belongs to it.
#include "usb/Products.h"

#include "style/ProductPictures.h"
#include "ui/catalogue/ProductCatalogue.h"
#include "usb/CFirmwareUpdater.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace
{
TEST(ProductTable, EachRowIsTheProductOfItsPlace)
{
    for (const auto product : allWiredProducts())
        EXPECT_EQ(wiredProduct(product).product, product) << static_cast<int>(product);
}

TEST(ProductTable, NamesAreUniqueAndFindTheirProductAgain)
{
    std::set<std::string> names;
    for (const auto product : allWiredProducts())
    {
        const std::string name = wiredProduct(product).name;
        EXPECT_FALSE(name.empty());
        EXPECT_TRUE(names.insert(name).second) << name << " twice";
        EXPECT_EQ(wiredProductNamed(name), product) << name;
        // The choice offers the products in the table's order, by the same text.
        EXPECT_EQ(productNameOf(product), juce::String(name));
        EXPECT_EQ(productNameAt(static_cast<int>(product)), juce::String(name));
        EXPECT_EQ(catalogueNameFor(juce::String(name).toLowerCase()), juce::String(name));
    }
    for (const char* other : { "", "Skylet", "Mixbay Pro", "brisko", "Camtrel XR", "QZ-3 " })
        EXPECT_FALSE(wiredProductNamed(other).has_value()) << '"' << other << '"';
}

TEST(ProductTable, ProductIdsAreUniqueAndTheApplicationsIsTheBootloadersLessOne)
{
    std::set<std::uint16_t> ids;
    for (const auto product : allWiredProducts())
    {
        const auto& row = wiredProduct(product);
        SCOPED_TRACE(row.name);
        // The bootloader protocol finds the application one id below its bootloader.
        EXPECT_EQ(row.applicationProductId + 1, row.bootloaderProductId);
        EXPECT_NE(row.applicationProductId, 0);
        for (const auto id : { row.applicationProductId, row.bootloaderProductId })
        {
            EXPECT_TRUE(ids.insert(id).second) << "product id " << id << " twice";
            EXPECT_EQ(wiredProductWithId(id), product) << "product id " << id;
        }
    }
    for (std::uint32_t id = 0; id <= 0xFFFF; ++id)
        if (ids.count(static_cast<std::uint16_t>(id)) == 0)
            ASSERT_FALSE(wiredProductWithId(static_cast<std::uint16_t>(id)).has_value()) << "product id " << id;
}

TEST(ProductTable, EachCarriedImageIsThereAndIsItsProductsOwn)
{
    // Where the image tool writes the product's label: behind the vector table.
    constexpr std::size_t labelOffset = 48 * 4;
    std::set<const unsigned char*> images;
    for (const auto product : allWiredProducts())
    {
        const auto& row = wiredProduct(product);
        SCOPED_TRACE(row.name);
        const auto image = row.carriedImage();
        ASSERT_NE(image.data, nullptr);
        EXPECT_TRUE(images.insert(image.data).second) << "an image shared with another product";
        ASSERT_GT(image.size, labelOffset + 64);
        EXPECT_EQ(image.size % 1024, 0u) << "not a whole number of 1024-byte pages";

        const std::string label(reinterpret_cast<const char*>(image.data + labelOffset));
        EXPECT_EQ(label, "Varnok " + withoutMakersWord(row.name).toStdString() + " application");

        const CFirmwareUpdater updater(row);
        EXPECT_EQ(updater.productId, row.bootloaderProductId);
        EXPECT_EQ(updater.image, image.data);
        EXPECT_EQ(updater.imageSize, image.size);
        EXPECT_FALSE(updater.imageVersion.isNone());
        EXPECT_NE(encodeVersionWord(updater.imageVersion), 0);
    }
}

TEST(ProductTable, EachPictureIsThereAndIsAnSvgDocument)
{
    std::set<const unsigned char*> pictures;
    for (const auto product : allWiredProducts())
        for (const bool connected : { false, true })
        {
            const auto& row = wiredProduct(product);
            SCOPED_TRACE(std::string(row.name) + (connected ? " connected" : " front"));
            const auto document = productPictureDocument(product, connected);
            ASSERT_NE(document.data, nullptr) << (connected ? row.connectedPicture : row.frontPicture);
            EXPECT_TRUE(pictures.insert(document.data).second) << "a picture shared with another view";
            EXPECT_EQ(productPictureDocument(juce::String(row.name), connected).data, document.data);

            const auto xml = juce::parseXML(juce::String::fromUTF8(reinterpret_cast<const char*>(document.data),
                                                                   static_cast<int>(document.size)));
            ASSERT_NE(xml, nullptr);
            EXPECT_TRUE(xml->hasTagName("svg"));
            EXPECT_NE(juce::Drawable::createFromSVG(*xml), nullptr);
        }
}
} // namespace
