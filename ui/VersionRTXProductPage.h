#pragma once
// The wireless version page: the module's firmware version beside the carried
// one, and a warning not to unplug during the update. The arrow starts the
// update; a disconnection goes back to the connect page. On a battery too
// low for an update the arrow waits, and a line below the texts says so,
// until the computer is on mains power or charged enough.
#include "ui/ConditionLine.h"
#include "ui/Page.h"
#include "ui/PageText.h"
#include "ui/PowerCondition.h"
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
    void powerChanged();

    ConditionLine powerLine;
    PowerCondition power { [this] { powerChanged(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionRTXProductPage)
};
