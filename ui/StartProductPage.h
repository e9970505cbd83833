#pragma once
// The first page after the product choice: the product on its own and an
// invitation to begin.
#include "ui/Page.h"
#include "ui/PageText.h"

class StartProductPage final : public Page
{
public:
    StartProductPage();
    ~StartProductPage() override;

    /** What the page says, as paint draws it. */
    PageTexts getTexts() const override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    /** The product's front view; null for a product without pictures. */
    juce::Drawable* getPicture() const noexcept { return picture.get(); }

private:
    std::unique_ptr<juce::Drawable> picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StartProductPage)
};
