/*
 * Overrides a chosen set of the hooks that JUCE components call on their look when they need a
 * font, a size, a placement or painting; a hook not named here keeps the behaviour of
 * LookAndFeel_V4. Components refer to a look without owning it, so an instance has to outlive its
 * use by them and its time as the default look.
 */
#pragma once
// The application's look: its colours, its carried typefaces, and the few
// stock widgets it draws differently from JUCE's fourth look.
#include <juce_gui_basics/juce_gui_basics.h>

class VarnokLookAndFeel final : public juce::LookAndFeel_V4
{
public:
    VarnokLookAndFeel();
    ~VarnokLookAndFeel() override;

    /** The muted gold of the drawable buttons' captions and the close button. */
    static constexpr juce::uint32 accentColour = 0xFFB29659;

    //==============================================================================
    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override;

    juce::Font getLabelFont (juce::Label&) override;
    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawDrawableButton (juce::Graphics&, juce::DrawableButton&, bool shouldDrawButtonAsHighlighted,
                             bool shouldDrawButtonAsDown) override;
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool shouldDrawButtonAsHighlighted,
                           bool shouldDrawButtonAsDown) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox&) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    void drawPopupMenuItem (juce::Graphics&, const juce::Rectangle<int>& area, bool isSeparator,
                            bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                            const juce::String& text, const juce::String& shortcutKeyText,
                            const juce::Drawable* icon, const juce::Colour* textColour) override;
    // The answer goes out through the two references, and JUCE lays the menu out with it before
    // drawPopupMenuItem gets its area. A change to an item's font or margins there has to be
    // matched here, or text is cut off.
    void getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                    int& idealWidth, int& idealHeight) override;
    int getDefaultMenuBarHeight() override;

    int getSliderPopupPlacement (juce::Slider&) override;

    void drawTooltip (juce::Graphics&, const juce::String& text, int width, int height) override;

    // The window takes ownership of the returned button. With a native title bar JUCE asks for no
    // such buttons.
    juce::Button* createDocumentWindowButton (int buttonType) override;
    // A button pointer is null when the window was made without that button, so each needs a check
    // before use.
    void positionDocumentWindowButtons (juce::DocumentWindow&, int titleBarX, int titleBarY, int titleBarW,
                                        int titleBarH, juce::Button* minimiseButton,
                                        juce::Button* maximiseButton, juce::Button* closeButton,
                                        bool positionTitleBarButtonsOnLeft) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VarnokLookAndFeel)
};
