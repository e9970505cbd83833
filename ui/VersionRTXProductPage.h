#pragma once
// The wireless version page: the module's firmware version beside the carried
// one, and a warning not to unplug during the update. The arrow starts the
// update; a disconnection goes back to the connect page.
#include "ui/Page.h"
#include "ui/PageText.h"
#include "wireless/RTXDeviceManagerListener.h"

class VersionRTXProductPage final : public Page,
                                    public RTXDeviceManagerListener
{
public:
    VersionRTXProductPage();
    ~VersionRTXProductPage() override;

    /** What the page says, as paint draws it. */
    PageTexts getTexts() const override;

    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;
    void rtxConnectionChanged (bool connected) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionRTXProductPage)
};
