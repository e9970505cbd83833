// The page base: where the navigation buttons sit, their pressed pictures,
// and where a product picture is placed.
#include "PageTestSupport.h"

#include "ui/Page.h"

#include <gtest/gtest.h>

namespace
{
/** A page that shows both buttons, as most product pages do. */
class BothButtonsPage final : public Page
{
public:
    // setSize calls resized() at once, so a test can read the button bounds right after
    // construction, without a message loop.
    BothButtonsPage() : Page (99)
    {
        addAndMakeVisible (homeButton);
        addAndMakeVisible (arrowButton);
        setSize (pagetest::width, pagetest::height);
    }

    void paint (juce::Graphics&) override {}
    using Page::placeProductPicture;
};

/** The colours of the opaque pixels of a drawable drawn at 50 x 50. */
juce::Array<juce::Colour> inkOf (const juce::Drawable* picture)
{
    // A missing picture gives an empty list, so the checks for gold fail instead of reading
    // through a null pointer.
    juce::Array<juce::Colour> colours;
    if (picture == nullptr)
        return colours;

    // The image starts out cleared, so pixels the picture does not cover keep alpha 0 and are left
    // out below.
    juce::Image image (juce::Image::ARGB, 50, 50, true);
    {
        // The context lives only in this block, so that drawing is finished before the pixels are
        // read.
        juce::Graphics g (image);
        picture->drawWithin (g, { 0.0f, 0.0f, 50.0f, 50.0f }, juce::RectanglePlacement::centred, 1.0f);
    }

    // Half-covered edge pixels are skipped because their alpha is below 255. Colours are listed in
    // the order the scan meets them, so two equal pictures give equal arrays.
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() == 255)
                colours.addIfNotAlreadyThere (image.getPixelAt (x, y));

    return colours;
}
} // namespace

TEST (PageBase, buttonsAreNeitherChildrenNorVisibleUntilAPageAddsThem)
{
    // This page adds nothing itself, so everything checked here comes from the base constructor.
    struct Bare final : Page
    {
        Bare() : Page (0) {}
        void paint (juce::Graphics&) override {}
    } page;

    EXPECT_EQ (page.getNumChildComponents(), 0);
    EXPECT_FALSE (page.getHomeButton().isVisible());
    EXPECT_FALSE (page.getArrowButton().isVisible());
    EXPECT_FALSE (page.isOpaque());
}

TEST (PageBase, homeButtonTopLeftAndArrowBottomCentre)
{
    BothButtonsPage page;
    EXPECT_EQ (page.getHomeButton().getBounds(), juce::Rectangle<int> (10, 11, 66, 44));
    // The arrow is centred: (660 - 66) / 2 = 297. Its bottom edge is at 422, 18 pixels above the
    // page's.
    EXPECT_EQ (page.getArrowButton().getBounds(), juce::Rectangle<int> (297, 378, 66, 44));
}

TEST (PageBase, pressedPicturesAreTheGoldPicturesInDarkerGold)
{
    EXPECT_EQ (PageColours::pressedGold, PageColours::gold.darker (0.4f));

    BothButtonsPage page;

    for (auto* button : { &page.getHomeButton(), &page.getArrowButton() })
    {
        const auto normal = inkOf (button->getNormalImage());
        const auto over = inkOf (button->getOverImage());
        const auto down = inkOf (button->getDownImage());

        EXPECT_TRUE (normal.contains (PageColours::gold));
        EXPECT_FALSE (normal.contains (PageColours::pressedGold));
        EXPECT_EQ (over, normal);
        EXPECT_TRUE (down.contains (PageColours::pressedGold));
        // Finding the darker gold is not enough, since a picture with only some of its shapes
        // recoloured would pass that check too.
        EXPECT_FALSE (down.contains (PageColours::gold)) << "every gold must turn darker when pressed";
    }
}

TEST (PageBase, productPictureIsFittedIntoTheBoxBelowTheHeading)
{
    BothButtonsPage page;
    const auto svg = juce::String ("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 200 100'>"
                                   "<rect x='0' y='0' width='200' height='100' fill='#202020'/></svg>");
    // The picture is declared after the page, so it is destroyed first and takes itself off the
    // page.
    auto picture = juce::Drawable::createFromImageData (svg.toRawUTF8(), svg.getNumBytesAsUTF8());
    ASSERT_NE (picture, nullptr);
    page.addAndMakeVisible (*picture);

    page.placeProductPicture (*picture);

    // The box is 0.35 x 0.35 of the page at (0.325, 0.2225): 231 x 154 at
    // (214.5, 97.9). The 2:1 picture fills its width and is centred in it.
    const auto placed = picture->getBoundsInParent();
    EXPECT_NEAR (placed.getX(), 214.5, 1.0);
    EXPECT_NEAR (placed.getWidth(), 231.0, 1.0);
    // The scale is 231 / 200 = 1.155, which makes the height 100 x 1.155 = 115.5, within the 154
    // available.
    EXPECT_NEAR (placed.getHeight(), 115.5, 1.0);
    EXPECT_NEAR (placed.getCentreY(), 97.9 + 77.0, 1.0);
}

TEST (PageBase, anEmptyPictureIsLeftAlone)
{
    BothButtonsPage page;
    // Without any shape the drawable has empty bounds, and no scale can fit those to a box.
    const auto svg = juce::String ("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 10 10'></svg>");
    auto picture = juce::Drawable::createFromImageData (svg.toRawUTF8(), svg.getNumBytesAsUTF8());
    ASSERT_NE (picture, nullptr);
    page.addAndMakeVisible (*picture);

    page.placeProductPicture (*picture);

    EXPECT_TRUE (picture->getTransform().isIdentity());
}
