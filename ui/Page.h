#pragma once
// The base of every wizard page: the two navigation buttons, their places,
// and the drawing conventions that all pages share.
#include "ui/FocusRing.h"
#include "ui/PageButton.h"
#include "usb/DeviceManagerListener.h"

#include <juce_gui_basics/juce_gui_basics.h>

struct PageTexts;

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
    PageButton& getHomeButton() noexcept { return homeButton; }
    PageButton& getArrowButton() noexcept { return arrowButton; }

    //==============================================================================
    /** The control that takes keyboard focus when the page is shown: the
        arrow where it is shown and enabled, else the home button where it is
        shown; null for a page without controls, which then keeps the focus
        itself. */
    virtual juce::Component* getMainAction();

    /** Gives keyboard focus to the main action (or to the page), as long as
        the window has focus: a page that changes while the user works in
        another window does not take the focus from it. */
    void focusMainAction();

    /** Whether the page shows its home button, enabled: Escape presses it. */
    bool offersHome() const;

    //==============================================================================
    /** What the page says: its heading and its lines, as paint draws them
        and screen readers read them. */
    virtual PageTexts getTexts() const;

    /** Gives screen readers the page's texts as they are now: one static
        text for the heading and for each line, where it is drawn, so that
        they are read in the order the page shows them. Done when the page
        is laid out, and after a paint that drew other texts. */
    void updateTextsForReaders();

    /** The static texts that screen readers find on the page, top to bottom. */
    juce::Array<juce::Component*> getTextsForReaders() const;

    /** What is announced when the page is shown: its heading (or its lines,
        where it has none); on a result page, the heading and the result. */
    juce::String getAnnouncement() const;

    /** Tells the page which texts paint has just drawn; when they differ
        from what screen readers were given, they are given the new ones
        soon after (not during the paint). */
    void textsDrawn (const PageTexts& texts) const;

    /** The fractions (x, y, w, h) of the page's current size, as a rectangle. */
    juce::Rectangle<float> relativeArea (float x, float y, float w, float h) const;

    //==============================================================================
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    std::unique_ptr<juce::ComponentTraverser> createKeyboardFocusTraverser() override;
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

    PageButton homeButton;
    PageButton arrowButton;

    /** A result page announces its result with its heading. */
    bool announcesResult = false;

private:
    class TextForReaders;
    class TextsUpdate;

    const int pageId;
    focusring::MouseWatcher mouseWatcher;
    juce::OwnedArray<TextForReaders> textsForReaders;
    std::unique_ptr<TextsUpdate> textsUpdate;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Page)
};
