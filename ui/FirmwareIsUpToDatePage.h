#pragma once
// Shown instead of an update when the device already runs the carried
// version. Its one button leads back to the product choice.
#include "ui/Page.h"
#include "ui/PageText.h"

class FirmwareIsUpToDatePage final : public Page
{
public:
    FirmwareIsUpToDatePage();
    ~FirmwareIsUpToDatePage() override;

    /** What the page says, as paint draws it. */
    PageTexts getTexts() const override;

    juce::Drawable* getPicture() const noexcept { return picture.get(); }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    std::unique_ptr<juce::Drawable> picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwareIsUpToDatePage)
};
