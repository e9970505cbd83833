#pragma once
// The pictured buttons of the pages (the arrow, the home button): a
// DrawableButton that Return and space press as well as a click, and that
// shows the focus ring while the keyboard is in use.
#include <juce_gui_basics/juce_gui_basics.h>

class PageButton final : public juce::DrawableButton
{
public:
    PageButton();
    ~PageButton() override;

    bool keyPressed (const juce::KeyPress& key) override;
    void paintOverChildren (juce::Graphics& g) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PageButton)
};
