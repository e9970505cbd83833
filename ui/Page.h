#pragma once
// The base of every wizard page: the two navigation buttons, their places,
// and the drawing conventions that all pages share.
#include "usb/DeviceManagerListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The colours that every page draws with. */
namespace PageColours
{
const juce::Colour gold { 0xFFB29659 };
/** Gold darkened by 0.4: the pictures of a pressed button. */
const juce::Colour pressedGold { 0xFF7F6B3F };
const juce::Colour white { 0xFFFFFFFF };
} // namespace PageColours

class Page : public juce::Component,
             public juce::Button::Listener,
             public DeviceManagerListener
{
public:
    explicit Page (int pageId);
    ~Page() override;

    /** The page's number (see PageIds). */
    int getPageId() const noexcept { return pageId; }

    /** The navigation buttons; a page shows the ones it adds as children. */
    juce::DrawableButton& getHomeButton() noexcept { return homeButton; }
    juce::DrawableButton& getArrowButton() noexcept { return arrowButton; }

    /** The fractions (x, y, w, h) of the page's current size, as a rectangle. */
    juce::Rectangle<float> relativeArea (float x, float y, float w, float h) const;

    //==============================================================================
    void resized() override;
    void buttonClicked (juce::Button*) override {}
    /** Pages that follow the wired device hear of its comings and goings here. */
    void deviceConnectionChanged (const juce::String&, bool) override {}

    /** Which of the typeface styles a text is drawn in. */
    enum class TextStyle { book, medium, heavy, black };

    /** The page font: "Avenir" in the style, `factor` times as high as the area. */
    static juce::Font pageFont (TextStyle style, float factor, juce::Rectangle<float> area);

protected:
    /** Draws the text fitted into the area (in whole pixels) in the current
        colour: the font is pageFont (style, factor, area). */
    void drawText (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                   TextStyle style, float factor, juce::Justification justification,
                   int maximumLines) const;

    /** The heading of a product page, in gold at the top of the page. */
    void drawHeading (juce::Graphics& g, const juce::String& text) const;

    /** Fits a product picture into a box of about 0.35 x 0.35 of the page,
        horizontally centred, its top at about 0.22 of the height. */
    void placeProductPicture (juce::Drawable& picture) const;

    juce::DrawableButton homeButton { {}, juce::DrawableButton::ImageFitted };
    juce::DrawableButton arrowButton { {}, juce::DrawableButton::ImageFitted };

private:
    const int pageId;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Page)
};
