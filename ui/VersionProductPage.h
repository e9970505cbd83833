#pragma once
// Compares the device's firmware version with the carried one and either
// offers the install or says that nothing needs doing. Leaving it by either
// button stops the device watch; unplugging the product goes back to the
// connect page. On a battery too low for an update the arrow waits, and a
// line below the texts says so, until the computer is on mains power or
// charged enough.
#include "ui/ConditionLine.h"
#include "ui/Page.h"
#include "ui/PageText.h"
#include "ui/PowerCondition.h"
#include "usb/ScopedDeviceManagerListener.h"
#include "usb/VersionTriple.h"

class VersionProductPage final : public Page
{
public:
    /** Registers with the wired device manager, copies the versions and
        watches for a disconnection. */
    VersionProductPage();
    ~VersionProductPage() override;

    /** What the page says, as paint draws it; the title line is absent when
        the page has no title. */
    PageTexts getTexts() const override;

    /** Whether the page offers the install (its arrow is enabled while the
        power lets an update start). */
    bool offersInstall() const;

    VersionTriple getFirmwareVersion() const noexcept { return firmwareVersion; }
    VersionTriple getImageVersion() const noexcept { return imageVersion; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void buttonClicked (juce::Button* button) override;
    void deviceConnectionChanged (const juce::String& productName, bool connected) override;

private:
    void powerChanged();

    VersionTriple firmwareVersion;
    VersionTriple imageVersion;
    ScopedDeviceManagerListener watch { *this };
    ConditionLine powerLine;
    PowerCondition power { [this] { powerChanged(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VersionProductPage)
};
