/*
 * Draws JUCE's widgets flat, as plain rectangles and simple shapes. The constructor fills the
 * colour table; the drawing methods read it back with findColour, asking the widget where they
 * have one, so that a colour set on it wins, and otherwise this object. Typefaces are resolved in
 * getTypefaceForFont, which swaps the generic sans-serif name for the embedded family. Title-bar
 * buttons are made by createDocumentWindowButton and later laid out in a row by
 * positionDocumentWindowButtons. The drawing methods keep nothing between calls, but within one
 * the order counts, since each setColour or setFont holds for whatever is drawn next.
 */
#include "style/VarnokLookAndFeel.h"

#include "style/EmbeddedTypefaces.h"
#include "style/VarnokDocumentWindowButton.h"

namespace
{
// Shared by the constructor, getTypefaceForFont and getLabelFont. The cut names "Book" and "Heavy"
// used in those methods belong to this family, so a change of family means changing them too.
const juce::String defaultFamily { "Avenir" };
} // namespace

VarnokLookAndFeel::VarnokLookAndFeel()
{
    // Colours are written alpha first: 0xFF000000 is opaque black, while 0x00FFFFFF has no alpha
    // at all, so label backgrounds and slider text boxes paint nothing unless a widget sets its
    // own colour.
    setColour (juce::Label::textColourId, juce::Colour (0xFF000000));
    setColour (juce::Label::backgroundColourId, juce::Colour (0x00FFFFFF));
    setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0x00FFFFFF));
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00FFFFFF));
    setColour (juce::PopupMenu::backgroundColourId, juce::Colour (0xFF475054));
    setColour (juce::DrawableButton::textColourId, juce::Colour (accentColour));

    setDefaultSansSerifTypefaceName (defaultFamily);
}

VarnokLookAndFeel::~VarnokLookAndFeel() = default;

//==============================================================================
juce::Typeface::Ptr VarnokLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    // Every font that names no family is drawn in the carried Avenir. JUCE's
    // own widgets ask for it in the generic styles, which Avenir's cuts are
    // not called: the bold ones are drawn in its Heavy cut, the others in its
    // Book (the system has no Avenir to stand in: its stand-in draws nothing).
    if (font.getTypefaceName() == juce::Font::getDefaultSansSerifFontName())
    {
        // Works on a copy, which keeps the height and other traits of the requested font while
        // family and style are replaced.
        auto withFamily = font;
        withFamily.setTypefaceName (defaultFamily);
        const auto style = font.getTypefaceStyle();
        // Null data means the family has no cut of that name; a style it does have is kept.
        // Otherwise "Bold Italic" holds the whole word and becomes Heavy, while "Regular" becomes
        // Book, and so does "Semibold", where "bold" is only part of a word.
        if (embeddedTypefaceFile (defaultFamily, style).data == nullptr)
            withFamily.setTypefaceStyle (style.containsWholeWordIgnoreCase ("Bold") ? "Heavy" : "Book");
        return embeddedTypefaceFor (withFamily);
    }

    // A font that names its family, as getLabelFont's does, is looked up with its style untouched,
    // so that style has to be the name of a real cut.
    return embeddedTypefaceFor (font);
}

//==============================================================================
juce::Font VarnokLookAndFeel::getLabelFont (juce::Label&)
{
    // The label is not consulted: a font set on it with setFont has no effect on how drawLabel
    // draws it.
    return juce::Font (defaultFamily, "Book", 18.0f);
}

void VarnokLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));

    // While the label is being edited its text editor shows the text, so drawing it here as well
    // would show it twice.
    if (! label.isBeingEdited())
    {
        const auto opacity = label.isEnabled() ? 1.0f : 0.8f;
        const auto font = getLabelFont (label);
        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());

        g.setColour (label.findColour (juce::Label::textColourId).withMultipliedAlpha (opacity));
        g.setFont (font);
        // Allows as many lines as fit the height, and at least one: with the 18-high font a
        // 60-pixel area gives 60 / 18 = 3 lines, and a 10-pixel area gives 0, raised to 1.
        g.drawFittedText (label.getText(), textArea, label.getJustificationType(),
                          juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight())),
                          label.getMinimumHorizontalScale());

        // Set only after the text is drawn, because the frame at the end of the method uses
        // whichever colour is current.
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (opacity));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

//==============================================================================
void VarnokLookAndFeel::drawDrawableButton (juce::Graphics& g, juce::DrawableButton& button, bool, bool)
{
    // The picture is the button; only a caption that has room is added.
    const auto text = button.getButtonText();

    if (text.isEmpty())
        return;

    // The caption gets the height the picture leaves, less one pixel, and 20 at most. In a button
    // 64 high, a picture 40 high leaves 23, cut to 20; one 50 high leaves 13; one that fills the
    // button leaves -1, and no caption is drawn.
    const auto captionHeight = juce::jmin (20, button.getHeight() - button.getImageBounds().toNearestInt().getHeight() - 1);

    if (captionHeight <= 0)
        return;

    const auto toggled = button.getToggleState();
    // The font is as high as the strip, so the caption shrinks with the room it has.
    g.setFont ((float) captionHeight);
    g.setColour (button.findColour (toggled ? juce::DrawableButton::textColourOnId : juce::DrawableButton::textColourId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.4f));
    g.drawFittedText (text, 0, button.getHeight() - captionHeight - 1, button.getWidth(), captionHeight,
                      juce::Justification::centredBottom, 1);
}

void VarnokLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                              const juce::Colour& backgroundColour,
                                              bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    auto colour = button.isEnabled() ? backgroundColour : backgroundColour.withAlpha (0.5f);
    auto area = button.getLocalBounds();

    if (button.isConnectedOnLeft() || button.isConnectedOnRight() || button.isConnectedOnTop()
        || button.isConnectedOnBottom())
    {
        // A connected button is inset by 2 pixels on each side, then widened again if it has a
        // right-hand neighbour. One 100 wide first covers 2 to 98, then 2 to 100, so the only gap
        // between two joined buttons is the left inset of the second.
        area = area.reduced (2);

        if (button.isConnectedOnRight())
            area.setWidth (area.getWidth() + 2);
    }

    // Pressed wins over highlighted. Brightening keeps the alpha, so a fully transparent
    // background would show no highlight; it gets a faint white wash instead.
    if (shouldDrawButtonAsDown)
        colour = colour.darker (0.4f);
    else if (shouldDrawButtonAsHighlighted)
        colour = colour.isTransparent() ? juce::Colours::white.withAlpha (0.1f) : colour.brighter (0.1f);

    g.setColour (colour);
    g.fillRect (area);
}

void VarnokLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto on = button.getToggleState();
    const auto width = button.getWidth();
    const auto height = button.getHeight();

    // A toggle with a caption is drawn as a lamp with text and returns early; the rest of the
    // method serves toggles without one.
    if (button.getButtonText().isNotEmpty())
    {
        const juce::Colour darkGreen (0xFF006400);
        // The box takes 60 % of the height and is centred in it, with the same offset from the
        // left edge: a height of 30 gives a side of 18 and an offset of 6.
        const auto side = (float) height * 0.6f;
        const auto offset = ((float) height - side) * 0.5f;
        const juce::Rectangle<float> tickBox (offset, offset, side, side);

        g.setColour (on ? juce::Colour (0xFF42FF00) : darkGreen.darker (1.5f));
        g.fillRect (tickBox);
        g.setColour (juce::Colours::black);
        g.drawRect (tickBox, 1.0f);
        // A second frame one pixel inside the black one, white when on and dark green when off.
        g.setColour (on ? juce::Colours::white : darkGreen.darker (1.0f));
        g.drawRect (tickBox.reduced (1.0f), 1.0f);

        g.setFont (juce::Font (12.0f).withExtraKerningFactor (0.1f));
        g.setColour (button.findColour (juce::ToggleButton::textColourId)
                         .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
        // The area stops 14 pixels short of the right edge and the text is set against that end,
        // opposite the box.
        g.drawFittedText (button.getButtonText(), 0, 0, width - 14, height, juce::Justification::centredRight, 10);
        return;
    }

    // The caption-less toggle of a property panel: a tick or a cross.
    g.fillAll (findColour (juce::BooleanPropertyComponent::backgroundColourId));

    // The box stops growing at 22, but the inset still follows the full height: a height of 40
    // gives a side of 22 starting at y = 9, inset by 4 all round to 14.
    const auto side = (float) juce::jmin (height, 22);
    const auto box = juce::Rectangle<float> (4.0f, ((float) height - side) * 0.5f, side, side)
                         .reduced ((float) height / 10.0f);

    // On is a light green square with a black frame; off is a red diagonal cross.
    if (on)
    {
        const auto inner = box.reduced (1.5f);
        g.setColour (juce::Colour (0xFF90EE90));
        g.fillRect (inner);
        g.setColour (juce::Colours::black);
        g.drawRect (inner, 1.5f);
    }
    else
    {
        const auto cross = box.reduced (3.0f);
        g.setColour (juce::Colour (0xFFFF0000).darker (0.1f));
        g.drawLine ({ cross.getTopLeft(), cross.getBottomRight() }, 2.0f);
        g.drawLine ({ cross.getTopRight(), cross.getBottomLeft() }, 2.0f);
    }
}

//==============================================================================
void VarnokLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int,
                                      juce::ComboBox& box)
{
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRect (0, 0, width, height);

    // The arrow scales with the height: a box 100 by 24 gives an arrow of 8 by 4 at x = 100 - 5 -
    // 8 = 87, y = 10. Boxes up to 34 wide use a smaller gap on the right.
    const auto arrowWidth = height / 2 - 4;
    const auto arrowHeight = height / 3 - 4;
    const auto rightGap = width <= 34 ? 3 : 5;
    const auto arrowBox = juce::Rectangle<int> (width - rightGap - arrowWidth, (height - arrowHeight) / 2,
                                                arrowWidth, arrowHeight)
                              .toFloat();

    // Below a height of 15 the integer division height / 3 - 4 gives zero or less, so there is no
    // arrow to scale.
    if (arrowBox.isEmpty())
        return;

    juce::Path triangle;
    // A downward triangle in a unit square; it is stretched to the arrow box without keeping its
    // proportions.
    triangle.addTriangle (0.0f, 0.0f, 1.0f, 0.0f, 0.5f, 1.0f);
    g.setColour (box.findColour (juce::ComboBox::arrowColourId));
    g.fillPath (triangle, triangle.getTransformToScaleToFit (arrowBox, false));
}

//==============================================================================
void VarnokLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const auto background = findColour (juce::PopupMenu::backgroundColourId);
    g.fillAll (background);
    g.setColour (background.brighter (0.4f));
    g.drawRect (0, 0, width, height);
}

// The row is consumed from both ends: r loses the margin, the icon column, any submenu arrow and a
// small gap before the text is fitted into what is left. The colour chosen for the highlight state
// stays current for tick, arrow, text and shortcut alike, so nothing in between may change it.
void VarnokLookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                           bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                           const juce::String& text, const juce::String& shortcutKeyText,
                                           const juce::Drawable* icon, const juce::Colour* textColour)
{
    if (isSeparator)
    {
        // Two one-pixel lines, 20 % black above 40 % white, look like a groove. In a row 10 high
        // starting at 0 they fall on pixels 4 and 5.
        const auto line = area.reduced (5, 0);
        const auto middle = line.getCentreY();
        g.setColour (juce::Colour (0x33000000));
        g.fillRect (line.getX(), middle - 1, line.getWidth(), 1);
        g.setColour (juce::Colour (0x66FFFFFF));
        g.fillRect (line.getX(), middle, line.getWidth(), 1);
        return;
    }

    const auto opacity = isActive ? 1.0f : 0.3f;
    auto r = area;

    if (isHighlighted)
    {
        g.setColour (findColour (juce::PopupMenu::highlightedBackgroundColourId));
        g.fillRect (r);
        g.setColour (findColour (juce::PopupMenu::highlightedTextColourId).withMultipliedAlpha (opacity));
    }
    else
    {
        // An item's own text colour counts only while it is not highlighted; the highlight uses
        // its own text colour to stay readable.
        g.setColour ((textColour != nullptr ? *textColour : findColour (juce::PopupMenu::textColourId))
                         .withMultipliedAlpha (opacity));
    }

    auto font = getPopupMenuFont();
    // Keeps the font within the row: a row 21 high allows about 16.2, and a larger menu font is
    // reduced to that.
    const auto maxFontHeight = (float) r.getHeight() / 1.3f;

    if (font.getHeight() > maxFontHeight)
        font.setHeight (maxFontHeight);

    g.setFont (font);

    // The side margin is a twentieth of the width, up to 5 pixels: 3 for a row 60 wide, 5 from 100
    // on.
    r.reduce (juce::jmin (5, area.getWidth() / 20), 0);
    // Taken off whether or not there is an icon or tick, so ticked and plain rows start their text
    // at the same place.
    const auto iconArea = r.removeFromLeft (juce::roundToInt (maxFontHeight)).toFloat();

    // An icon takes precedence: a ticked item that has one shows no tick. Its text also starts
    // half an icon width further right.
    if (icon != nullptr)
    {
        icon->drawWithin (g, iconArea, juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize,
                          opacity);
        r.removeFromLeft (juce::roundToInt (maxFontHeight * 0.5f));
    }
    else if (isTicked)
    {
        const auto tick = getTickShape (1.0f);
        g.fillPath (tick, tick.getTransformToScaleToFit (iconArea.reduced (iconArea.getWidth() / 5.0f, 0.0f), true));
    }

    if (hasSubMenu)
    {
        const auto arrowHeight = 0.6f * font.getAscent();
        // The strip's left edge is the base of the arrow, which points right. An ascent of 12
        // gives an arrow 7.2 high in a strip 7 wide, its tip 4.3 from the base.
        const auto x = (float) r.removeFromRight ((int) arrowHeight).getX();
        const auto middle = (float) r.getCentreY();

        juce::Path arrow;
        arrow.addTriangle (x, middle - arrowHeight * 0.5f, x + arrowHeight * 0.6f, middle, x,
                           middle + arrowHeight * 0.5f);
        g.fillPath (arrow);
    }

    r.removeFromRight (3);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1);

    if (shortcutKeyText.isNotEmpty())
    {
        auto shortcutFont = font;
        shortcutFont.setHeight (font.getHeight() * 0.75f);
        shortcutFont.setHorizontalScale (0.95f);
        g.setFont (shortcutFont);
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }
}

void VarnokLookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int,
                                                   int& idealWidth, int& idealHeight)
{
    // Measured in the font that drawPopupMenuItem starts from; the extra 40 pixels make room for
    // the margins, icon column and arrow. A text 52.3 wide asks for 53 + 40 = 93.
    idealWidth = (int) std::ceil (getPopupMenuFont().getStringWidthFloat (text)) + 40;

    // For a separator idealHeight is not written, so the caller's value stands.
    if (! isSeparator)
        idealHeight = 21;
}

int VarnokLookAndFeel::getDefaultMenuBarHeight()
{
    return 15;
}

int VarnokLookAndFeel::getSliderPopupPlacement (juce::Slider&)
{
    return juce::BubbleComponent::above;
}

//==============================================================================
void VarnokLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<int> bounds (width, height);

    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRect (bounds);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    g.drawRect (bounds, 1);

    juce::AttributedString attributed;
    attributed.setJustification (juce::Justification::centred);
    attributed.append (text, juce::Font (13.0f), findColour (juce::TooltipWindow::textColourId));

    juce::TextLayout layout;
    // Wraps at 400 whatever width is passed in, and evens out the lines so the last is not left
    // with a single word.
    layout.createLayoutWithBalancedLineLengths (attributed, 400.0f);
    layout.draw (g, bounds.toFloat());
}

//==============================================================================
juce::Button* VarnokLookAndFeel::createDocumentWindowButton (int buttonType)
{
    // Relative to the unit square in which the cross, bar and plus are described. Each call
    // returns a new button that the caller owns, or null for a type that is none of the three.
    constexpr auto thickness = 0.15f;
    juce::Path shape;

    if (buttonType == juce::DocumentWindow::closeButton)
    {
        shape.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, thickness);
        shape.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, thickness);
        return new VarnokDocumentWindowButton ("close", juce::Colour (accentColour), shape, shape);
    }

    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, thickness);
        return new VarnokDocumentWindowButton ("minimise", juce::Colour (0xFFAA8811), shape, shape);
    }

    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        shape.addLineSegment ({ 0.5f, 0.0f, 0.5f, 1.0f }, thickness);
        shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, thickness);

        // The toggled picture is two overlapping windows. The open path is the rear one, and its
        // ends at (45, 100) and (100, 45) lie on the left and top edges of the front square, which
        // spans 45 to 145.
        juce::Path fullscreen;
        fullscreen.startNewSubPath (45.0f, 100.0f);
        fullscreen.lineTo (0.0f, 100.0f);
        fullscreen.lineTo (0.0f, 0.0f);
        fullscreen.lineTo (100.0f, 0.0f);
        fullscreen.lineTo (100.0f, 45.0f);
        fullscreen.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
        // Replaces the outline with the area of its 30-wide stroke, because the button fills its
        // shape and would otherwise show solid blocks.
        juce::PathStrokeType (30.0f).createStrokedPath (fullscreen, fullscreen);

        return new VarnokDocumentWindowButton ("maximise", juce::Colour (0xFF0A830A), shape, fullscreen);
    }

    return nullptr;
}

void VarnokLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY,
                                                       int titleBarW, int titleBarH, juce::Button* minimiseButton,
                                                       juce::Button* maximiseButton, juce::Button* closeButton,
                                                       bool positionTitleBarButtonsOnLeft)
{
    const auto buttonWidth = (int) (titleBarH * 1.2);
    const auto buttonHeight = titleBarH - 1;
    // The row grows away from its edge. A bar 400 wide and 30 high gives buttons 36 wide: at 0, 36
    // and 72 on the left, or at 364, 328 and 292 on the right.
    const auto step = positionTitleBarButtonsOnLeft ? buttonWidth : -buttonWidth;
    auto x = positionTitleBarButtonsOnLeft ? titleBarX : titleBarX + titleBarW - buttonWidth;

    // On the left the close button comes first, then minimise, then maximise;
    // on the right the order mirrors that of the close, maximise, minimise row.
    juce::Button* const order[] = { closeButton,
                                    positionTitleBarButtonsOnLeft ? minimiseButton : maximiseButton,
                                    positionTitleBarButtonsOnLeft ? maximiseButton : minimiseButton };

    for (auto* button : order)
    {
        // A window may lack some of the buttons; a missing one does not advance x, so the others
        // close up without a gap.
        if (button == nullptr)
            continue;

        button->setBounds (x, titleBarY, buttonWidth, buttonHeight);
        x += step;
    }
}
