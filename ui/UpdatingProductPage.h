#pragma once
// Starts the wired update, shows its progress on the ring, and moves on to
// the result page by itself a second after the update thread has finished.
// It offers no button: an update cannot be left half-way.
#include "style/ProgressWidget.h"
#include "ui/Page.h"
#include "ui/PageText.h"
#include "ui/outcomes/UpdateHistory.h"

#include <memory>

class DeviceManager;

class UpdatingProductPage final : public Page,
                                  public juce::MultiTimer
{
public:
    UpdatingProductPage();
    ~UpdatingProductPage() override;

    enum TimerIds
    {
        startTimerId = 0,
        pollTimerId = 1,
        finishTimerId = 2
    };

    /** How long the page waits before starting the update, how often it
        polls the progress, and how long it shows 100 % before it moves on. */
    struct Timing
    {
        int startDelayMs = 500;
        int pollMs = 50;
        int resultDelayMs = 1000;
    };
    /** The timing of pages built from now on; tests shorten it. */
    static Timing timing;

    /** What the page says, as paint draws it. */
    PageTexts getTexts() const override;

    const ProgressWidget& getProgressWidget() const noexcept { return progressWidget; }
    juce::Drawable* getPicture() const noexcept { return picture.get(); }

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void timerCallback (int timerId) override;

private:
    /** Appends the ended update's record to the history, once. */
    void recordOutcome (const DeviceManager& manager);

    std::unique_ptr<juce::Drawable> picture;
    ProgressWidget progressWidget;
    const Timing pageTiming;
    /** The update's record for the history, from its start to its end. */
    std::unique_ptr<history::Recorder> record;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (UpdatingProductPage)
};
