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
    // Shown under the picture on the contact sheet and in failure messages.
    std::string label;
    // File name without its extension; the test adds ".png". It has to be unique, or one picture
    // would overwrite another.
    std::string file;
    // A factory instead of a finished drawable, so the test builds each picture when its turn
    // comes and drops it afterwards.
    std::function<std::unique_ptr<juce::Drawable>()> make;
};

// Gives 13 entries: three page pictures, then five products in two views each. "Brisko" yields the
// label "Brisko" with file "brisko-front", then "Brisko, connected" with "brisko-connected".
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
            // The lambda below captures this by value, because it runs long after this loop
            // variable is gone.
            const juce::String productName (name);
            pictures.push_back ({ std::string (name) + (connected ? ", connected" : ""),
                                  std::string (file) + (connected ? "-connected" : "-front"),
                                  [productName, connected] { return productPicture (productName, connected); } });
        }
    return pictures;
}

// The macro must hold an absolute path, which juce::File expects.
juce::File artefacts() { return juce::File (VARNOK_TEST_ARTEFACTS).getChildFile ("pictures"); }

// The fatal checks only leave this function. A caller carries on after a failed save, though the
// test is still marked as failed.
void savePng (const juce::Image& image, const juce::File& file)
{
    file.getParentDirectory().createDirectory();
    // FileOutputStream appends to an existing file, so without this a second run would write the
    // new PNG behind the old one.
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk()) << file.getFullPathName();
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (image, out));
}

/** Draws the picture fitted into `area` of a transparent image of the given size. */
juce::Image render (juce::Drawable& drawable, int width, int height, juce::Rectangle<float> area)
{
    // The final argument clears the image to transparent, so alpha tells drawn pixels from
    // untouched ones.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    drawable.drawWithin (g, area, juce::RectanglePlacement::centred, 1.0f);
    return image;
}

TEST (PictureRendering, ButtonPicturesTurnWhollyPressedGoldWhenGoldIsReplaced)
{
    const auto gold = juce::Colour (pagePictureGold);
    const auto pressed = gold.darker (0.4f);
    for (auto* make : { &homeButtonPicture, &arrowPicture })
    {
        auto drawable = make();
        // replaceColour returns true only if it changed something, so a picture without this gold
        // fails here.
        ASSERT_TRUE (drawable->replaceColour (gold, pressed));
        const auto image = render (*drawable, 200, 200, { 0.0f, 0.0f, 200.0f, 200.0f });
        // Counts the opaque pixels. A blank picture would skip every colour check below and pass
        // without the minimum at the end, which is 2000 of 40000 pixels.
        int solid = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto pixel = image.getPixelAt (x, y);
                // Mostly transparent and edge pixels are left out, since their colour can't be
                // read back exactly.
                if (pixel.getAlpha() < 250)
                    continue;
                ++solid;
                // Edge pixels carry a little rounding from premultiplied alpha.
                const bool isPressedGold = std::abs (pixel.getRed() - pressed.getRed()) <= 2
                                        && std::abs (pixel.getGreen() - pressed.getGreen()) <= 2
                                        && std::abs (pixel.getBlue() - pressed.getBlue()) <= 2;
                // Fatal, so a wrong colour reports one pixel instead of thousands.
                ASSERT_TRUE (isPressedGold) << "at " << x << ", " << y << ": " << pixel.toDisplayString (true);
            }
        EXPECT_GT (solid, 2000);
    }
}

// The pictures at the size the pages show them in the 660 x 440 window: the
// three front views on the product cards, and every connected view in the
// box that product pages give their picture.
void writePagePreviews()
{
    // The sheet is two pages wide and three high, 1320 x 1320. The product cards take the top left
    // page and the five product pages fill the other places. Nothing is asserted about the
    // drawing; it is meant for viewing.
    const int pageW = 660, pageH = 440;
    juce::Image sheet (juce::Image::RGB, pageW * 2, pageH * 3, true);
    juce::Graphics g (sheet);
    const auto gold = juce::Colour (pagePictureGold);
    const juce::Font heading (embeddedTypefaceFor (juce::Font ("Avenir", "Heavy", 20.0f)));

    // Product cards: three 204 x 224 cells at y 128, pictures in the middle square less a seventh.
    g.fillAll (juce::Colour::greyLevel (0.935f));
    const char* choosable[] { "QZ-3", "Brisko", "Varnok Camtrel XR" };
    for (int i = 0; i < 3; ++i)
    {
        // The cells start at x 12, 228 and 444. Each step of 216 is a 204 wide cell plus a gap of
        // 12, and the last ends at 648, leaving the same margin of 12.
        const juce::Rectangle<float> cell (12.0f + (float) i * 216.0f, 128.0f, 204.0f, 224.0f);
        g.setColour (juce::Colours::white);
        g.fillRect (cell);
        g.setColour (juce::Colour::greyLevel (0.55f));
        g.fillRect (cell.withTop (cell.getBottom() - 26.0f));
        const float side = juce::jmin (cell.getWidth(), cell.getHeight());
        // The side is 204, and reduced takes 204 / 7, about 29, off every edge, which leaves a
        // square of about 146. It is then moved up 9 pixels, away from the grey strip at the
        // bottom of the card.
        const auto square = juce::Rectangle<float> (side, side).withCentre (cell.getCentre()).reduced (side / 7.0f).translated (0.0f, -9.0f);
        if (auto picture = productPicture (choosable[i], false))
            picture->drawWithin (g, square, juce::RectanglePlacement::centred, 1.0f);
    }

    // Product pages: the picture's box is 0.35 of the page, centred, its top near 0.2225 of the height.
    const char* products[] { "QZ-3", "Brisko", "Mixbay Pro", "Varnok Camtrel XR", "Varnok Delvo Mini" };
    for (int i = 0; i < 5; ++i)
    {
        // Counting from i + 1 skips the place taken by the cards: i = 0 lands at (660, 0), i = 1
        // at (0, 440) and i = 4 at (660, 880).
        const auto page = juce::Rectangle<float> ((float) ((i + 1) % 2 * pageW), (float) ((i + 1) / 2 * pageH), (float) pageW, (float) pageH);
        g.setColour (juce::Colours::white);
        g.fillRect (page);
        g.setColour (gold);
        g.setFont (heading);
        // Cutting the page to 66 pixels and then trimming 44 off the top leaves a strip 22 high
        // for the heading.
        g.drawText (juce::String (products[i]) + " Firmware Easy Update", page.withHeight (pageH * 0.15f).withTrimmedTop (pageH * 0.1f),
                    juce::Justification::centred);
        // In pixels the box is 231 x 154, at 214.5 from the left and 97.9 from the top of its
        // page.
        const auto box = juce::Rectangle<float> (page.getX() + pageW * (0.5f - 0.175f), page.getY() + pageH * 0.2225f,
                                                 pageW * 0.35f, pageH * 0.35f);
        if (auto picture = productPicture (products[i], true))
            picture->drawWithin (g, box, juce::RectanglePlacement::centred, 1.0f);
        auto arrow = arrowPicture();
        arrow->drawWithin (g, juce::Rectangle<float> (page.getX() + pageW * 0.45f, page.getY() + pageH * 0.86f, pageW * 0.1f, pageH * 0.1f),
                           juce::RectanglePlacement::centred, 1.0f);
        auto home = homeButtonPicture();
        home->drawWithin (g, juce::Rectangle<float> (page.getX() + pageW * 0.015f, page.getY() + pageH * 0.025f, pageW * 0.1f, pageH * 0.1f),
                          juce::RectanglePlacement::centred, 1.0f);
    }
    // The dividers come last, as the page backgrounds would otherwise paint over them: one
    // vertical at 660, horizontals at 440 and 880.
    g.setColour (juce::Colour::greyLevel (0.7f));
    for (int i = 1; i < 2; ++i)
        g.drawVerticalLine (i * pageW, 0.0f, (float) sheet.getHeight());
    for (int i = 1; i < 3; ++i)
        g.drawHorizontalLine (i * pageH, 0.0f, (float) sheet.getWidth());
    savePng (sheet, artefacts().getChildFile ("page-previews.png"));
}

/** Ink of a rendered picture: how many pixels, and the rectangle they span. */
struct Ink
{
    int pixels = 0;
    // Stays empty while pixels is 0.
    juce::Rectangle<int> area;
};

Ink inkOf (const juce::Image& image, juce::Colour background)
{
    Ink ink;
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = pixels.getPixelColour (x, y);
            // Sums the differences of the three channels, so faint shades don't count as ink.
            // Against white, a grey of 252 differs by 9 and is ignored, while one of 249 differs
            // by 18 and counts.
            const int difference = std::abs (pixel.getRed() - background.getRed()) + std::abs (pixel.getGreen() - background.getGreen())
                                 + std::abs (pixel.getBlue() - background.getBlue());
            if (difference < 12)
                continue;
            ++ink.pixels;
            ink.area = ink.pixels == 1 ? juce::Rectangle<int> (x, y, 1, 1) : ink.area.getUnion ({ x, y, 1, 1 });
        }
    return ink;
}

// A picture whose drawing is lost, or shrunk into a corner of its view box,
// would show on the pages as a blank or as a speck: pages fit the whole view box.
TEST (PictureRendering, EveryPictureDrawsAcrossItsViewBox)
{
    const auto pictures = allPictures();
    const int cellW = 300, cellH = 240, labelH = 28, columns = 3;
    // Rounds up, so a partly filled last row gets its space: 13 pictures in 3 columns give (13 +
    // 2) / 3 = 5 rows.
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
        // Scales the longer side to 600 and keeps the proportions, so the view box fills the image
        // without margins and the ink limits below apply to the view box itself. Bounds of 639.26
        // x 202.35 become 600 x 190.
        const float scale = 600.0f / juce::jmax (bounds.getWidth(), bounds.getHeight());
        const int w = juce::roundToInt (bounds.getWidth() * scale), h = juce::roundToInt (bounds.getHeight() * scale);
        juce::Image large (juce::Image::RGB, w, h, true);
        {
            // The inner scope ends this Graphics before the pixels are read.
            juce::Graphics lg (large);
            lg.fillAll (juce::Colours::white);
            drawable->drawWithin (lg, { 0.0f, 0.0f, (float) w, (float) h }, juce::RectanglePlacement::centred, 1.0f);
        }
        const auto ink = inkOf (large, juce::Colours::white);
        EXPECT_GT (ink.pixels, w * h / 8) << picture.label << ": hardly anything is drawn";
        // One direction is enough, since a narrow drawing may fill its view box only in height. At
        // 600 x 190 the ink must span 510 pixels across or 161 down.
        EXPECT_TRUE (ink.area.getWidth() >= w * 85 / 100 || ink.area.getHeight() >= h * 85 / 100)
            << picture.label << ": the drawing spans only " << ink.area.toString() << " of " << w << " x " << h;
        // The checks above are not fatal, so a picture that fails them is still saved for viewing.
        savePng (large, artefacts().getChildFile (juce::String (picture.file) + ".png"));

        // Fills the sheet row by row: i = 4 gives column 1, row 1, so the cell starts at (300,
        // 240) before the margin of 6 is taken off.
        const auto cell = juce::Rectangle<int> ((int) (i % columns) * cellW, (int) (i / columns) * cellH, cellW, cellH).reduced (6);
        g.setColour (juce::Colours::white);
        g.fillRect (cell);
        g.setColour (juce::Colour (0xffd9d9d9));
        g.drawRect (cell);
        // Leaves 252 x 164 for the picture, after the label strip and a padding of 18 on each
        // side.
        drawable->drawWithin (g, cell.withTrimmedBottom (labelH).reduced (18).toFloat(), juce::RectanglePlacement::centred, 1.0f);
        g.setColour (juce::Colour (0xff8c8c8c));
        g.fillRect (cell.withTop (cell.getBottom() - labelH));
        g.setColour (juce::Colours::white);
        g.setFont (labelFont);
        g.drawText (juce::String (picture.label), cell.withTop (cell.getBottom() - labelH), juce::Justification::centred);
    }
    savePng (sheet, artefacts().getChildFile ("contact-sheet.png"));
    // The previews have no test of their own and are written from here, so a picture that comes
    // back null ends the test before they are made.
    writePagePreviews();
}
} // namespace
