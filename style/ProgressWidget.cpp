#include "style/ProgressWidget.h"

#include <cmath>

namespace
{
/** The ring's hole: the inner radius as a part of the outer one. */
constexpr float ringInnerProportion = 0.8f;

/** The spinner sweeps between these phases and jumps back at the end, so the
    arc never rests at the slow ends of its curve. */
constexpr float phaseStep = 0.02f;
constexpr float phaseStart = 0.075f;
constexpr float phaseEnd = 0.925f;

void fillRingSegment (juce::Graphics& g, juce::Rectangle<float> square, float fromDegrees, float toDegrees)
{
    juce::Path segment;
    segment.addPieSegment (square, juce::degreesToRadians (fromDegrees), juce::degreesToRadians (toDegrees),
                           ringInnerProportion);
    g.fillPath (segment);
}
} // namespace

ProgressWidget::ProgressWidget()
{
    // The ring leaves the corners bare: the page shows through.
    setOpaque (false);
    setTitle ("Update progress");
}

ProgressWidget::~ProgressWidget()
{
    stopTimer();
}

void ProgressWidget::startSpinning()
{
    mode = spinning;

    if (! isTimerRunning())
        startTimer (spinnerTickMs);
}

void ProgressWidget::showProgress (int percentage)
{
    if (mode != showingValue)
    {
        mode = showingValue;
        stopTimer();
    }

    const bool changed = value != percentage;
    value = percentage;
    repaint();

    if (changed)
        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

std::unique_ptr<juce::AccessibilityHandler> ProgressWidget::createAccessibilityHandler()
{
    /** The percentage shown, for reading only. */
    class Value final : public juce::AccessibilityRangedNumericValueInterface
    {
    public:
        explicit Value (const ProgressWidget& w) : widget (w) {}

        bool isReadOnly() const override { return true; }
        double getCurrentValue() const override { return widget.getMode() == showingValue ? widget.getValue() : 0; }
        void setValue (double) override {}
        AccessibleValueRange getRange() const override { return { { 0.0, 100.0 }, 1.0 }; }

    private:
        const ProgressWidget& widget;
    };

    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::progressBar,
                                                         juce::AccessibilityActions(),
                                                         juce::AccessibilityHandler::Interfaces {
                                                             std::make_unique<Value> (*this) });
}

ProgressWidget::SpinnerArc ProgressWidget::spinnerArcAt (float phaseNow)
{
    // Eased so that the arc is slow at both ends of its sweep and fast in the
    // middle, where it also grows longest.
    const auto eased = (1.0f - std::cos (phaseNow * juce::MathConstants<float>::pi)) / 2.0f;
    return { eased * 360.0f, (0.5f - std::abs (eased - 0.5f)) * 60.0f + 30.0f };
}

void ProgressWidget::advanceSpinner()
{
    phase += phaseStep;

    if (phase >= phaseEnd)
        phase = phaseStart;

    repaint();
}

void ProgressWidget::timerCallback()
{
    advanceSpinner();
}

void ProgressWidget::paint (juce::Graphics& g)
{
    const auto side = (float) juce::jmin (getWidth(), getHeight());
    const auto square = getLocalBounds().toFloat().withSizeKeepingCentre (side, side);

    if (side <= 0.0f)
        return;

    g.setColour (juce::Colour (trackColour));
    fillRingSegment (g, square, 0.0f, 360.0f);

    g.setColour (juce::Colour (arcColour));

    if (mode == spinning)
    {
        const auto arc = spinnerArcAt (phase);
        fillRingSegment (g, square, arc.startDegrees - arc.lengthDegrees / 2.0f,
                         arc.startDegrees + arc.lengthDegrees);
        return;
    }

    // An arc of no length would still leave a hairline from the rim to the
    // hole; values past the ends draw as the ends.
    const auto shown = juce::jlimit (0, 100, value);

    if (shown > 0)
        fillRingSegment (g, square, 0.0f, (float) shown * 360.0f / 100.0f);
}
