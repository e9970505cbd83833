#pragma once
// The end of a wireless update. Completion is reported only once the unit has
// verified the whole image, so this page knows no failure.
#include "ui/Page.h"
#include "ui/PageText.h"

class UpdateCompleteRTXProductPage final : public Page
{
public:
    UpdateCompleteRTXProductPage();
    ~UpdateCompleteRTXProductPage() override;

    /** What the page says, as paint draws it. */
    PageTexts getTexts() const;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    juce::Drawable* getPicture() const noexcept { return picture.get(); }

private:
    std::unique_ptr<juce::Drawable> picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCompleteRTXProductPage)
};
