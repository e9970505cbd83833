#pragma once
// The round progress indicator of the updating pages: a grey ring on which a
// gold arc chases round while nothing is known yet, or grows clockwise from
// twelve o'clock with the percentage of the update. Screen readers know it as
// a progress bar from 0 to 100 (0 while it spins) and hear of each change.
#include <juce_gui_basics/juce_gui_basics.h>

class ProgressWidget final : public juce::Component,
                             private juce::Timer
{
public:
    ProgressWidget();
    ~ProgressWidget() override;

    /** The ring under the arc, and the arc. */
    static constexpr juce::uint32 trackColour = 0xFFDDDDDD;
    static constexpr juce::uint32 arcColour = 0xFFB3965E;

    /** How often the spinner moves on. */
    static constexpr int spinnerTickMs = 20;

    /** Makes the arc chase round the ring until the first showProgress. */
    void startSpinning();

    /** Stops the spinner (for good) and shows the percentage (0 to 100). */
    void showProgress (int percentage);

    /** What the widget shows. */
    enum Mode
    {
        spinning = 0,
        showingValue = 1,
        /** Showing `value` before anyone asked for anything: an empty ring. */
        initial = 2
    };
    int getMode() const noexcept { return mode; }
    int getValue() const noexcept { return value; }
    float getPhase() const noexcept { return phase; }
    bool isSpinnerRunning() const { return isTimerRunning(); }

    /** Where the chasing arc stands at a phase, in degrees clockwise from
        twelve o'clock: the arc runs from start - length / 2 to start + length. */
    struct SpinnerArc
    {
        float startDegrees;
        float lengthDegrees;
    };
    static SpinnerArc spinnerArcAt (float phase);

    /** Moves the spinner on by one tick (what its timer does every 20 ms). */
    void advanceSpinner();

    //==============================================================================
    void paint (juce::Graphics&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    void timerCallback() override;

    int mode = initial;
    int value = 0;
    float phase = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressWidget)
};
