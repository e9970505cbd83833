#pragma once
// The wireless path's end when the module already runs the carried version.
#include "ui/Page.h"
#include "ui/PageText.h"

class RTXFirmwareIsUpToDatePage final : public Page
{
public:
    RTXFirmwareIsUpToDatePage();
    ~RTXFirmwareIsUpToDatePage() override;

    /** What the page says, as paint draws it. */
    PageTexts getTexts() const override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    juce::Drawable* getPicture() const noexcept { return picture.get(); }

private:
    std::unique_ptr<juce::Drawable> picture;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RTXFirmwareIsUpToDatePage)
};
