#pragma once
// The end of a wireless update: complete, with the version the units now run,
// once every unit that was updated verified the whole image; failed, without
// a version, when a unit refused, went away, reported a fault or fell
// silent.
#include "ui/Page.h"
#include "ui/PageText.h"

class UpdateCompleteRTXProductPage final : public Page
{
public:
    UpdateCompleteRTXProductPage();
    ~UpdateCompleteRTXProductPage() override;

    /** What the page says, as paint draws it. */
    PageTexts getTexts() const override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    juce::Drawable* getPicture() const noexcept { return picture.get(); }

private:
    std::unique_ptr<juce::Drawable> picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCompleteRTXProductPage)
};
