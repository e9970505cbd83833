#pragma once
// Waits for the chosen product to be plugged in and reads its firmware
// version. The arrow is enabled only while the product is connected; it
// leads to the version comparison, or straight to the up-to-date page when
// there is nothing to install. While another program of ours updates a
// product, a line below the text says so, and the page goes on waiting.
#include "style/TransformAnimator.h"
#include "ui/ConditionLine.h"
#include "ui/Page.h"
#include "ui/PageText.h"
#include "usb/ScopedDeviceManagerListener.h"
#include "usb/VersionTriple.h"

class ConnectProductPage final : public Page
{
public:
    /** Registers with the wired device manager and starts watching for the
        chosen product. */
    ConnectProductPage();
    ~ConnectProductPage() override;

    /** What the page says, as paint draws it. */
    PageTexts getTexts() const override;

    /** The page the arrow leads to with the versions and flags as they are now. */
    int pageAfterArrow() const;

    VersionTriple getFirmwareVersion() const noexcept { return firmwareVersion; }
    VersionTriple getImageVersion() const noexcept { return imageVersion; }
    /** The product's connected view; null for a product without pictures. */
    juce::Drawable* getPicture() const noexcept { return picture.get(); }
    /** Spins the arrow to greet a product that has just been plugged in. */
    TransformAnimator& getSpinner() noexcept { return spinner; }
    /** Whether the watch has reported since the page opened. */
    bool hasBeenNotified() const noexcept { return notifiedOnce; }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void deviceConnectionChanged (const juce::String& productName, bool connected) override;

private:
    void showAnotherProgram (bool updating);

    VersionTriple firmwareVersion;
    VersionTriple imageVersion;
    /** A report has come since the page opened: only later ones spin the arrow. */
    bool notifiedOnce = false;
    std::unique_ptr<juce::Drawable> picture;
    TransformAnimator spinner;
    ConditionLine anotherProgramLine;
    ScopedDeviceManagerListener watch { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectProductPage)
};
