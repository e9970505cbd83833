#pragma once
// Tells how the wired update ended: complete, with the version now running
// (the update succeeds only once the product was read back running the
// carried version), or failed. Its one button leads back to the product
// choice, from where a failed update is tried again.
#include "ui/Page.h"
#include "ui/PageText.h"

class UpdateCompleteProductPage final : public Page
{
public:
    UpdateCompleteProductPage();
    ~UpdateCompleteProductPage() override;

    /** What the page says, as paint draws it. */
    PageTexts getTexts() const override;

    juce::Drawable* getPicture() const noexcept { return picture.get(); }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    std::unique_ptr<juce::Drawable> picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdateCompleteProductPage)
};
