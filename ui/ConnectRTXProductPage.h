#pragma once
// The first page of the wireless path: asks for the radio module to be
// connected and starts the wireless device manager's thread, which looks for
// it. The arrow is enabled while a module is connected; it leads to the
// up-to-date page when the module runs the carried version, else to the
// version page. While another program of ours updates a product, a line
// below the text says so, and the page goes on waiting.
#include "style/TransformAnimator.h"
#include "ui/ConditionLine.h"
#include "ui/Page.h"
#include "ui/PageText.h"
#include "wireless/RTXDeviceManagerListener.h"

class ConnectRTXProductPage final : public Page,
                                    public RTXDeviceManagerListener
{
public:
    ConnectRTXProductPage();
    ~ConnectRTXProductPage() override;

    /** What the page says, as paint draws it. */
    PageTexts getTexts() const override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void rtxConnectionChanged (bool connected) override;
    void rtxAnotherProgramChanged (bool updating) override;

    /** The connected view of the product; null for a product without pictures. */
    juce::Drawable* getPicture() const noexcept { return picture.get(); }
    const TransformAnimator& getSpinner() const noexcept { return spinner; }

private:
    void showAnotherProgram (bool updating);

    /** The first report only sets the arrow; later connections are greeted with a spin. */
    bool notifiedOnce = false;
    std::unique_ptr<juce::Drawable> picture;
    TransformAnimator spinner;
    ConditionLine anotherProgramLine;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectRTXProductPage)
};
