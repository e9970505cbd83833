// The look and feel: its colours, its fonts, and the widgets it draws its own way.
#include "style/EmbeddedTypefaces.h"
#include "style/VarnokDocumentWindowButton.h"
#include "style/VarnokLookAndFeel.h"

#include <gtest/gtest.h>

namespace
{
/** Paints a component alone into a transparent image. */
juce::Image paintAlone (juce::Component& c)
{
    // The image starts out fully transparent, so a pixel with any alpha afterwards was painted by
    // the component.
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    // With the flag set the component's own alpha is ignored, so what the image holds is the
    // opacity its painting code chose.
    c.paintEntireComponent (g, true);
    return image;
}

// Finds the strongest alpha in the image, from 0 to 255. Zero means nothing was painted; for text
// drawn in one colour the result is the opacity of that colour, as long as at least one pixel is
// fully covered by a glyph.
int maxAlpha (const juce::Image& image)
{
    int alpha = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            alpha = juce::jmax (alpha, (int) image.getPixelAt (x, y).getAlpha());
    return alpha;
}
} // namespace

TEST (VarnokLookAndFeel, setsItsColoursOverTheFourthLook)
{
    VarnokLookAndFeel lookAndFeel;

    const std::pair<int, juce::uint32> colours[] = {
        { juce::Label::textColourId, 0xFF000000 },
        { juce::Label::backgroundColourId, 0x00FFFFFF },
        { juce::Slider::textBoxBackgroundColourId, 0x00FFFFFF },
        { juce::Slider::textBoxOutlineColourId, 0x00FFFFFF },
        { juce::PopupMenu::backgroundColourId, 0xFF475054 },
        { juce::DrawableButton::textColourId, 0xFFB29659 },
    };

    // The whole ARGB value is compared, so the three entries of 0x00FFFFFF must be fully
    // transparent and not merely white.
    for (const auto& [id, argb] : colours)
        EXPECT_EQ (lookAndFeel.findColour (id).getARGB(), argb) << std::hex << id;
}

TEST (VarnokLookAndFeel, aFontWithoutFamilyIsTheCarriedAvenir)
{
    VarnokLookAndFeel lookAndFeel;

    const juce::Font unnamed (14.0f);
    ASSERT_EQ (unnamed.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());

    // Its generic style ("Regular") is Avenir's Book.
    const auto resolved = lookAndFeel.getTypefaceForFont (unnamed);
    const auto avenir = embeddedTypefaceFor (juce::Font ("Avenir", "Book", 14.0f));
    ASSERT_NE (resolved, nullptr);
    EXPECT_EQ (resolved->getName(), avenir->getName());
    EXPECT_EQ (resolved->getStyle(), avenir->getStyle());

    // Named families go to the carried store as they are.
    const juce::Font heavy ("Avenir", "Heavy", 14.0f);
    EXPECT_EQ (lookAndFeel.getTypefaceForFont (heavy)->getStyle(), embeddedTypefaceFor (heavy)->getStyle());
}

// JUCE's own widgets (dialogs, text buttons, text boxes) ask for the default
// face in its generic styles ("Regular", "Bold", ...), drawn through the
// default look and feel; each must come out as letters of a carried face,
// not as a face of the system's that this machine lacks and that draws
// nothing (the save dialog's buttons, title and file name were blank).
TEST (VarnokLookAndFeel, everyStyleOfTheDefaultFaceDrawsLetters)
{
    VarnokLookAndFeel lookAndFeel;
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    juce::Typeface::clearTypefaceCache();
    const juce::Font fonts[] { juce::Font(), juce::Font (16.0f), juce::Font (16.0f, juce::Font::bold),
                               juce::Font (16.0f, juce::Font::italic),
                               juce::Font (16.0f, juce::Font::bold | juce::Font::italic) };
    for (const auto& font : fonts)
    {
        SCOPED_TRACE (font.getTypefaceStyle());
        juce::Image image (juce::Image::ARGB, 120, 40, true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::black);
            g.setFont (font);
            g.drawText ("Save", 0, 0, 120, 40, juce::Justification::centred);
        }
        int ink = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                ink += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        EXPECT_GT (ink, 50);
        EXPECT_TRUE (font.getTypefacePtr()->getName().startsWith ("Lato")) << font.getTypefacePtr()->getName();
    }
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    juce::Typeface::clearTypefaceCache();
}

struct CaptionCase
{
    const char* what;
    juce::DrawableButton::ButtonStyle style;
    const char* text;
    // Whether any pixel at all may be painted. The buttons are given no picture, so ink can only
    // come from the caption.
    bool expectInk;
};

TEST (VarnokLookAndFeel, drawableButtonsDrawOnlyACaptionThatHasRoom)
{
    const CaptionCase cases[] = {
        { "empty caption", juce::DrawableButton::ImageAboveTextLabel, "", false },
        { "caption under the picture", juce::DrawableButton::ImageAboveTextLabel, "Go", true },
        { "fitted picture with a thin edge", juce::DrawableButton::ImageFitted, "Go", true },
        { "fitted picture without an edge", juce::DrawableButton::ImageFitted, "Go", false },
        { "picture stretched over the button", juce::DrawableButton::ImageStretched, "Go", false },
    };

    VarnokLookAndFeel lookAndFeel;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::DrawableButton button (c.text, c.style);
        button.setButtonText (c.text);
        // The row is picked by the words of its description, so rewording that description would
        // leave the default indent in place and the row would then expect the wrong result.
        if (juce::String (c.what).contains ("without an edge"))
            button.setEdgeIndent (0);
        button.setLookAndFeel (&lookAndFeel);
        button.setSize (80, 80);

        const auto image = paintAlone (button);
        // A single faint pixel counts as ink, so the rows without a caption demand a completely
        // empty image.
        EXPECT_EQ (maxAlpha (image) > 0, c.expectInk);

        if (c.expectInk)
        {
            // The caption is gold (anti-aliased edges keep the hue), in the
            // strip at the bottom.
            const juce::Colour gold (VarnokLookAndFeel::accentColour);
            // One solid gold pixel is enough, while the position check below applies to every
            // painted pixel, however faint.
            bool goldFound = false;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (const auto pixel = image.getPixelAt (x, y); pixel.getAlpha() > 0)
                    {
                        // The button is 80 pixels high, so the caption has to stay within the
                        // lowest 20 rows, 60 to 79.
                        EXPECT_GE (y, 60);
                        // Only pixels more than half opaque are compared: the image stores colours
                        // multiplied by alpha, so faint ones come back with coarse rounding. The
                        // tolerance of 2 per channel takes up what rounding remains.
                        goldFound |= pixel.getAlpha() > 128 && std::abs (pixel.getRed() - gold.getRed()) <= 2
                                     && std::abs (pixel.getGreen() - gold.getGreen()) <= 2
                                     && std::abs (pixel.getBlue() - gold.getBlue()) <= 2;
                    }
            EXPECT_TRUE (goldFound);
        }

        button.setLookAndFeel (nullptr);
    }
}

TEST (VarnokLookAndFeel, aDisabledLabelIsDrawnAtEightyPercent)
{
    VarnokLookAndFeel lookAndFeel;

    for (const bool enabled : { true, false })
    {
        // Several wide letters with thick stems make it likely that some pixel is fully covered,
        // which the reading of the maximum alpha depends on.
        juce::Label label ({}, "MMMM");
        label.setLookAndFeel (&lookAndFeel);
        label.setSize (120, 30);
        label.setEnabled (enabled);

        // The label's background is transparent and its text opaque black in this look, so the
        // maximum alpha is that of the text: 255 when enabled, 255 * 0.8 = 204 when disabled, give
        // or take 1 for rounding.
        EXPECT_NEAR (maxAlpha (paintAlone (label)), enabled ? 255 : 204, 1) << (enabled ? "enabled" : "disabled");
        label.setLookAndFeel (nullptr);
    }
}

struct TitleBarCase
{
    const char* what;
    bool onLeft, minimise, maximise;
    int closeX, maximiseX, minimiseX; // -1: no such button
};

// The row starts with the close button at the outer end and goes inwards in steps of 31. On the
// right the bar ends at 10 + 400 = 410, so close is at 379, maximise at 348 and minimise at 317.
// On the left close is at 10, then minimise at 41 and maximise at 72. A missing button leaves no
// hole: the next one moves up into its place.
TEST (VarnokLookAndFeel, titleBarButtonsSitInARowWithoutGaps)
{
    // A 26 px title bar at (10, 0), 400 wide: buttons 31 x 25.
    const TitleBarCase cases[] = {
        { "all, right", false, true, true, 379, 348, 317 },
        { "close only, right", false, false, false, 379, -1, -1 },
        { "no maximise, right", false, true, false, 379, -1, 348 },
        { "all, left", true, true, true, 10, 72, 41 },
        { "no minimise, left", true, false, true, 10, 41, -1 },
    };

    VarnokLookAndFeel lookAndFeel;
    // Serves only as an argument: it has no title bar buttons of its own and is not put on the
    // desktop, so no display is needed.
    juce::DocumentWindow window ("w", juce::Colours::black, 0, false);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        std::unique_ptr<juce::Button> close (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::closeButton));
        std::unique_ptr<juce::Button> maximise (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::maximiseButton));
        std::unique_ptr<juce::Button> minimise (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::minimiseButton));

        // A null pointer stands for a button the window does not have. All three exist in each
        // round, but only those passed here are placed, and only those are checked.
        lookAndFeel.positionDocumentWindowButtons (window, 10, 0, 400, 26, c.minimise ? minimise.get() : nullptr,
                                                   c.maximise ? maximise.get() : nullptr, close.get(), c.onLeft);

        EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (c.closeX, 0, 31, 25));
        if (c.maximise)
            EXPECT_EQ (maximise->getBounds(), juce::Rectangle<int> (c.maximiseX, 0, 31, 25));
        if (c.minimise)
            EXPECT_EQ (minimise->getBounds(), juce::Rectangle<int> (c.minimiseX, 0, 31, 25));
    }
}

TEST (VarnokLookAndFeel, titleBarButtonsByTypeAndTheGoldCloseCross)
{
    VarnokLookAndFeel lookAndFeel;

    const std::pair<int, const char*> types[] = {
        { juce::DocumentWindow::closeButton, "close" },
        { juce::DocumentWindow::minimiseButton, "minimise" },
        { juce::DocumentWindow::maximiseButton, "maximise" },
    };
    for (const auto& [type, name] : types)
    {
        std::unique_ptr<juce::Button> button (lookAndFeel.createDocumentWindowButton (type));
        ASSERT_NE (dynamic_cast<VarnokDocumentWindowButton*> (button.get()), nullptr) << name;
        EXPECT_EQ (button->getName(), name);
    }
    // JUCE's button types are the bits 1, 2 and 4, so 0 and 8 name no button and must give null
    // rather than some default.
    EXPECT_EQ (lookAndFeel.createDocumentWindowButton (0), nullptr);
    EXPECT_EQ (lookAndFeel.createDocumentWindowButton (8), nullptr);

    // Outside any window the background is mid grey; the cross, in the
    // square in the middle, is gold.
    std::unique_ptr<juce::Button> close (lookAndFeel.createDocumentWindowButton (juce::DocumentWindow::closeButton));
    close->setSize (31, 25);
    const auto image = paintAlone (*close);
    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), 0xFF808080u);
    // Column 15 and row 12 are the middle of 31 x 25, where the two strokes cross and the gold is
    // solid.
    EXPECT_EQ (image.getPixelAt (15, 12).getARGB(), VarnokLookAndFeel::accentColour);
    // 0.3 of 25 is 7.5 rows, so row 4 lies above the cross and still shows the background.
    EXPECT_EQ (image.getPixelAt (15, 4).getARGB(), 0xFF808080u) << "the cross keeps 0.3 of the height free";
}

TEST (VarnokLookAndFeel, comboBoxArrowSitsAtTheRightEnd)
{
    VarnokLookAndFeel lookAndFeel;
    // Two opaque colours at opposite ends let the pixel checks below be exact.
    lookAndFeel.setColour (juce::ComboBox::backgroundColourId, juce::Colours::white);
    lookAndFeel.setColour (juce::ComboBox::arrowColourId, juce::Colours::black);

    juce::ComboBox box;
    // A component looks its colours up in the look it uses, so the box needs this one for the two
    // colours above to be found through it.
    box.setLookAndFeel (&lookAndFeel);

    // 100 x 30: an arrow box 11 x 6 at (84, 12); 30 x 30 (narrow): 11 x 6 at (16, 12).
    const std::tuple<int, juce::Point<int>, juce::Point<int>> cases[] = {
        { 100, { 89, 13 }, { 97, 13 } },
        { 30, { 21, 13 }, { 28, 13 } },
    };

    // For width 100 the arrow box covers columns 84 to 94 and rows 12 to 17: (89, 13) is its
    // middle column near the top, (97, 13) lies to its right. For width 30 it covers columns 16 to
    // 26, with 21 in the middle and 28 outside. Row 22 is below it in both.
    for (const auto& [width, inArrow, besideArrow] : cases)
    {
        juce::Image image (juce::Image::ARGB, width, 30, true);
        juce::Graphics g (image);
        // Width and height go in as arguments and the button rectangle is all zeros, so the
        // arrow's place has to follow from the size alone. The box itself is never given a size.
        lookAndFeel.drawComboBox (g, width, 30, false, 0, 0, 0, 0, box);

        EXPECT_EQ (image.getPixelAt (inArrow.x, inArrow.y), juce::Colours::black) << width;
        EXPECT_EQ (image.getPixelAt (besideArrow.x, besideArrow.y), juce::Colours::white) << width;
        EXPECT_EQ (image.getPixelAt (inArrow.x, 22), juce::Colours::white) << "below the arrow, " << width;
    }

    box.setLookAndFeel (nullptr);
}
