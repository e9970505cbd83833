/*
 * Checks that a product name and a connected flag select the right picture document, and that the
 * drawable made from it has the size of that document's view box. A table of five products in two
 * views gives the expected bytes and sizes; a list of near misses must give nothing. Other tests
 * establish that the caller gets a new drawable each time, which matters because callers recolour
 * them. The logo and the button pictures get the same size and freshness checks.
 */
#include "style/PagePictures.h"
#include "style/ProductPictures.h"

#include "resources/Pictures.h"

#include <gtest/gtest.h>

namespace
{
using varnok::resources::Blob;

struct PictureCase
{
    const char* name;
    bool connected;
    Blob document;
    float width, height;   // the document's view box
};

// A new product needs two rows here, one for each view, with its sizes copied from the documents.
// The test that compares documents walks the same table, so no two rows may share one.
const PictureCase pictured[] {
    { "QZ-3", true, { pictureQz3Connected, pictureQz3Connected_size }, 639.26f, 202.35f },
    { "QZ-3", false, { pictureQz3Front, pictureQz3Front_size }, 474.98f, 174.28f },
    { "Brisko", true, { pictureBriskoConnected, pictureBriskoConnected_size }, 543.9f, 287.6f },
    { "Brisko", false, { pictureBriskoFront, pictureBriskoFront_size }, 93.9f, 263.3f },
    { "Mixbay Pro", true, { pictureMixbayProConnected, pictureMixbayProConnected_size }, 1133.9f, 862.3f },
    { "Mixbay Pro", false, { pictureMixbayProFront, pictureMixbayProFront_size }, 170.08f, 130.39f },
    { "Varnok Camtrel XR", true, { pictureCamtrelXrConnected, pictureCamtrelXrConnected_size }, 212.6f, 212.6f },
    { "Varnok Camtrel XR", false, { pictureCamtrelXrFront, pictureCamtrelXrFront_size }, 212.6f, 212.6f },
    { "Varnok Delvo Mini", true, { pictureDelvoMiniConnected, pictureDelvoMiniConnected_size }, 168.03f, 185.02f },
    { "Varnok Delvo Mini", false, { pictureDelvoMiniFront, pictureDelvoMiniFront_size }, 212.6f, 212.6f },
};

std::string describe (const PictureCase& c)
{
    return std::string (c.name) + (c.connected ? " (connected)" : " (front)");
}

// The origin has to be zero, while width and height may be off by 0.01. A picture with the right
// size but a shifted view box therefore fails.
void expectBounds (const juce::Drawable& drawable, float width, float height, const std::string& what)
{
    const auto bounds = drawable.getDrawableBounds();
    EXPECT_FLOAT_EQ (bounds.getX(), 0.0f) << what;
    EXPECT_FLOAT_EQ (bounds.getY(), 0.0f) << what;
    EXPECT_NEAR (bounds.getWidth(), width, 0.01f) << what;
    EXPECT_NEAR (bounds.getHeight(), height, 0.01f) << what;
}

TEST (ProductPictures, EachPicturedProductGivesItsDocumentForEachView)
{
    for (const auto& c : pictured)
    {
        const auto document = productPictureDocument (c.name, c.connected);
        // Compared by address, so the lookup must return the carried document itself and not a
        // copy.
        EXPECT_EQ (document.data, c.document.data) << describe (c);
        EXPECT_EQ (document.size, c.document.size) << describe (c);

        const auto picture = productPicture (c.name, c.connected);
        ASSERT_NE (picture, nullptr) << describe (c);
        // Pages fit pictures by their drawable bounds, which the view box sets.
        expectBounds (*picture, c.width, c.height, describe (c));
    }
}

TEST (ProductPictures, NamesWithoutPicturesGiveNone)
{
    const char* names[] {
        "Skylet",              // the wireless family
        "",
        "Camtrel XR",          // without the maker's word
        "varnok camtrel xr",   // names compare case-sensitively
        "QZ3",
        "QZ-3 ",               // and whole
        " Brisko",
        "Mixbay",
        "Varnok Delvo",
    };
    for (const auto* name : names)
        for (const bool connected : { false, true })
        {
            // Both views are tried for each name, since a lookup could reject a name for one view
            // and accept it for the other.
            EXPECT_EQ (productPicture (name, connected), nullptr) << name;
            EXPECT_EQ (productPictureDocument (name, connected).data, nullptr) << name;
        }
}

TEST (ProductPictures, EveryCallGivesAFreshDrawableOwnedByTheCaller)
{
    auto first = productPicture ("Brisko", false);
    auto second = productPicture ("Brisko", false);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (second, nullptr);
    // Both drawables are still alive here, so equal addresses could only mean a shared object.
    EXPECT_NE (first.get(), second.get());

    // Changing one copy leaves the next one untouched.
    first->replaceColour (juce::Colour (pagePictureGold), juce::Colours::red);
    auto third = productPicture ("Brisko", false);
    // True only if this copy still contains the gold. Had the calls shared one drawable, the
    // replacement above would have used it up and this would return false.
    EXPECT_TRUE (third->replaceColour (juce::Colour (pagePictureGold), juce::Colours::red));
}

TEST (ProductPictures, FrontAndConnectedViewsAreDifferentDocuments)
{
    for (const auto& c : pictured)
        for (const auto& other : pictured)
            if (&c != &other)
                EXPECT_NE (c.document.data, other.document.data) << describe (c) << " and " << describe (other);
}

TEST (PagePictures, LogoAndButtonPicturesHaveTheirSizes)
{
    const struct
    {
        const char* what;
        // A plain function pointer is enough, as these pictures take no arguments.
        std::unique_ptr<juce::Drawable> (*make)();
        float width, height;
    } cases[] {
        { "logo", &logoPicture, 429.8f, 253.1f },
        { "home button", &homeButtonPicture, 49.92f, 49.92f },
        { "arrow", &arrowPicture, 49.92f, 49.92f },
    };
    for (const auto& c : cases)
    {
        const auto picture = c.make();
        ASSERT_NE (picture, nullptr) << c.what;
        expectBounds (*picture, c.width, c.height, c.what);
        // The first picture is still held while the second is made, so a freed address can't be
        // reused and hide a shared object.
        EXPECT_NE (picture.get(), c.make().get()) << c.what;
    }
}
} // namespace
