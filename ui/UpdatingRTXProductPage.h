#pragma once
// The wireless updating page: starts the update as soon as it is built and
// shows how far the unit has got. The spinner turns until the first
// percentage above zero arrives. The end of the update leads on: to the
// up-to-date page when no unit needed it, else to the update-complete page,
// which tells success or failure; a disconnection leads back to the connect
// page.
#include "style/ProgressWidget.h"
#include "ui/Page.h"
#include "ui/PageText.h"
#include "ui/outcomes/UpdateHistory.h"
#include "wireless/RTXDeviceManagerListener.h"

class UpdatingRTXProductPage final : public Page,
                                     public RTXDeviceManagerListener
{
public:
    UpdatingRTXProductPage();
    ~UpdatingRTXProductPage() override;

    /** What the page says, as paint draws it. */
    PageTexts getTexts() const override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void rtxConnectionChanged (bool connected) override;
    void rtxProgressChanged (int percent) override;
    void rtxUpdateEnded (RTXUpdateOutcome outcome) override;

    juce::Drawable* getPicture() const noexcept { return picture.get(); }
    const ProgressWidget& getProgressWidget() const noexcept { return progressWidget; }

private:
    /** Appends the ended update's record to the history, once. */
    void recordOutcome (const juce::String& outcome, const juce::String& reason);

    std::unique_ptr<juce::Drawable> picture;
    /** The update's record for the history, from its start to its end. */
    std::unique_ptr<history::Recorder> record;
    ProgressWidget progressWidget;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdatingRTXProductPage)
};
