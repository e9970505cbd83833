// Renders every carried picture, checks what a page relies on when it draws
// them, and leaves PNGs (one per picture and a contact sheet of all) in the
// test artefacts folder for a person to look at.
#include "style/EmbeddedTypefaces.h"
#include "style/PagePictures.h"
#include "style/ProductPictures.h"

#include <gtest/gtest.h>

namespace
{
struct Picture
{
    std::string label;
    std::string file;
    std::function<std::unique_ptr<juce::Drawable>()> make;
};

std::vector<Picture> allPictures()
{
    std::vector<Picture> pictures {
        { "Logo", "logo", [] { return logoPicture(); } },
        { "Home button", "home-button", [] { return homeButtonPicture(); } },
        { "Arrow", "arrow", [] { return arrowPicture(); } },
    };
    const std::pair<const char*, const char*> products[] {
        { "QZ-3", "qz3" }, { "Brisko", "brisko" }, { "Mixbay Pro", "mixbay-pro" },
        { "Varnok Camtrel XR", "camtrel-xr" }, { "Varnok Delvo Mini", "delvo-mini" },
    };
    for (const auto& [name, file] : products)
        for (const bool connected : { false, true })
        {
            const juce::String productName (name);
            pictures.push_back ({ std::string (name) + (connected ? ", connected" : ""),
                                  std::string (file) + (connected ? "-connected" : "-front"),
                                  [productName, connected] { return productPicture (productName, connected); } });
        }
    return pictures;
}

juce::File artefacts() { return juce::File (VARNOK_TEST_ARTEFACTS).getChildFile ("pictures"); }

void savePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (image, out));
}

/** Draws the picture fitted into `area` of a transparent image of the given size. */
juce::Image render (juce::Drawable& drawable, int width, int height, juce::Rectangle<float> area)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    drawable.drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
    return image;
}

TEST (PictureRendering, EveryPictureDrawsSomething)
{
    for (const auto& picture : allPictures())
    {
        auto drawable = picture.make();
        ASSERT_NE (drawable, nullptr) << picture.label;
        const int size = 200;
        const auto image = render (*drawable, size, size, { 0.0f, 0.0f, (float) size, (float) size });
        int ink = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
                ink += image.getPixelAt (x, y).getAlpha() >= 16 ? 1 : 0;
        // Even the slimmest picture covers more than a tenth of its fitted area.
        EXPECT_GT (ink, size * size / 30) << picture.label << ": hardly anything is drawn";
    }
}

TEST (PictureRendering, ButtonPicturesTurnWhollyPressedGoldWhenGoldIsReplaced)
{
    const auto gold = juce::Colour (pagePictureGold);
    const auto pressed = gold.darker (0.4f);
    for (auto* make : { &homeButtonPicture, &arrowPicture })
    {
        auto drawable = make();
        ASSERT_TRUE (drawable->replaceColour (gold, pressed));
        const auto image = render (*drawable, 200, 200, { 0.0f, 0.0f, 200.0f, 200.0f });
        int solid = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                if (pixel.getAlpha() < 250)
                    continue;
                ++solid;
                // Edge pixels carry a little rounding from premultiplied alpha.
                const bool isPressedGold = std::abs (pixel.getRed() - pressed.getRed()) <= 2
                                        && std::abs (pixel.getGreen() - pressed.getGreen()) <= 2
                                        && std::abs (pixel.getBlue() - pressed.getBlue()) <= 2;
                ASSERT_TRUE (isPressedGold) << "at " << x << ", " << y << ": " << pixel.toDisplayString (true);
            }
        EXPECT_GT (solid, 2000);
    }
}

TEST (PictureRendering, WritesEveryPictureAndAContactSheet)
{
    const auto pictures = allPictures();
    const int cellW = 300, cellH = 240, labelH = 28, columns = 3;
    const int rows = ((int) pictures.size() + columns - 1) / columns;
    juce::Image sheet (juce::Image::RGB, columns * cellW, rows * cellH, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xffefefef));
    const juce::Font labelFont (embeddedTypefaceFor (juce::Font ("Avenir", "Medium", 15.0f)));

    for (size_t i = 0; i < pictures.size(); ++i)
    {
        const auto& picture = pictures[i];
        auto drawable = picture.make();
        ASSERT_NE (drawable, nullptr) << picture.label;

        const auto bounds = drawable->getDrawableBounds();
        const float scale = 900.0f / juce::jmax (bounds.getWidth(), bounds.getHeight());
        const int w = juce::roundToInt (bounds.getWidth() * scale), h = juce::roundToInt (bounds.getHeight() * scale);
        juce::Image large (juce::Image::RGB, w + 40, h + 40, true);
        {
            juce::Graphics lg (large);
            lg.fillAll (juce::Colours::white);
            drawable->drawWithin (lg, { 20.0f, 20.0f, (float) w, (float) h }, juce::RectanglePlacement::centred, 1.0f);
        }
        savePng (large, artefacts().getChildFile (juce::String (picture.file) + ".png"));

        const auto cell = juce::Rectangle<int> ((int) (i % columns) * cellW, (int) (i / columns) * cellH, cellW, cellH).reduced (6);
        g.setColour (juce::Colours::white);
        g.fillRect (cell);
        g.setColour (juce::Colour (0xffd9d9d9));
        g.drawRect (cell);
        const auto art = cell.withTrimmedBottom (labelH).reduced (18).toFloat();
        drawable->drawWithin (g, art, juce::RectanglePlacement::centred, 1.0f);
        g.setColour (juce::Colour (0xff8c8c8c));
        g.fillRect (cell.withTop (cell.getBottom() - labelH));
        g.setColour (juce::Colours::white);
        g.setFont (labelFont);
        g.drawText (juce::String (picture.label), cell.withTop (cell.getBottom() - labelH), juce::Justification::centred);
    }
    savePng (sheet, artefacts().getChildFile ("contact-sheet.png"));
    EXPECT_TRUE (artefacts().getChildFile ("contact-sheet.png").existsAsFile());
}
} // namespace
