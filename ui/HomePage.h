#pragma once
// The first page: the maker's logo, the words FIRMWARE EASY UPDATE, and an
// arrow on to the product choice.
#include "ui/Page.h"
#include "ui/PageText.h"

class HomePage final : public Page
{
public:
    HomePage();
    ~HomePage() override;

    /** The three words beside the logo, as lines without a heading. */
    PageTexts getTexts() const override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** The logo picture, null when the carried document cannot be read. */
    juce::Drawable* getLogo() const noexcept { return logo.get(); }

private:
    std::unique_ptr<juce::Drawable> logo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HomePage)
};
