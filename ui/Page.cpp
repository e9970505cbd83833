#include "ui/Page.h"

#include "style/PagePictures.h"

namespace
{
/** Gives the button its picture for the normal and mouse-over states and a
    darker copy for the pressed state. The disabled and toggled states get no
    picture of their own. */
void setButtonPictures (juce::DrawableButton& button, std::unique_ptr<juce::Drawable> picture)
{
    if (picture == nullptr)
        return;

    auto pressed = picture->createCopy();
    pressed->replaceColour (PageColours::gold, PageColours::pressedGold);
    button.setImages (picture.get(), picture.get(), pressed.get());
}

juce::String styleName (Page::TextStyle style)
{
    switch (style)
    {
        case Page::TextStyle::book:   return "Book";
        case Page::TextStyle::medium: return "Medium";
        case Page::TextStyle::heavy:  return "Heavy";
        case Page::TextStyle::black:  return "Black";
    }
    return "Book";
}
} // namespace

Page::Page (int id) : pageId (id)
{
    // Pages are see-through: the content component's white shows behind
    // them, and during a slide both pages are drawn over it.
    setOpaque (false);

    setButtonPictures (homeButton, homeButtonPicture());
    setButtonPictures (arrowButton, arrowPicture());
}

Page::~Page() = default;

juce::Rectangle<float> Page::relativeArea (float x, float y, float w, float h) const
{
    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    return { x * width, y * height, w * width, h * height };
}

void Page::resized()
{
    if (arrowButton.isVisible())
        arrowButton.setBoundsRelative (0.45f, 0.86f, 0.1f, 0.1f);

    if (homeButton.isVisible())
        homeButton.setBoundsRelative (0.015f, 0.025f, 0.1f, 0.1f);
}

juce::Font Page::pageFont (TextStyle style, float factor, juce::Rectangle<float> area)
{
    // The font clamps its height to what it can draw (0.1 to 10000).
    return juce::Font ("Avenir", styleName (style), factor * area.getHeight());
}

void Page::drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                     TextStyle style, float factor, juce::Justification justification,
                     int maximumLines) const
{
    g.setFont (pageFont (style, factor, area));
    g.drawFittedText (text, area.toNearestInt(), justification, maximumLines, 0.0f);
}

void Page::drawHeading (juce::Graphics& g, const juce::String& text) const
{
    g.setColour (PageColours::gold);
    drawText (g, text, relativeArea (0.0f, 0.1f, 1.0f, 0.05f), TextStyle::heavy, 1.5f,
              juce::Justification::centred, 1);
}

void Page::placeProductPicture (juce::Drawable& picture) const
{
    const auto drawn = picture.getDrawableBounds();
    const auto placed = picture.getBounds().toFloat();

    // An empty picture has no proportions to keep.
    if (drawn.getWidth() <= 0.0f || drawn.getHeight() <= 0.0f)
        return;

    const auto w = 0.35f * placed.getWidth() / drawn.getWidth();
    const auto h = 0.35f * placed.getHeight() / drawn.getHeight();
    const auto area = relativeArea (0.5f - w * 0.5f, 0.45f - h * 0.65f, w, h);

    if (area.getWidth() > 0.0f && area.getHeight() > 0.0f)
        picture.setTransformToFit (area, juce::RectanglePlacement::centred);
}
