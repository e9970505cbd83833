// The progress ring: what it draws for a percentage and while spinning, and
// how the spinner hands over to the percentage.
#include "style/ProgressWidget.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int side = 200;

juce::Image snapshot (ProgressWidget& widget)
{
    juce::Image image (juce::Image::ARGB, widget.getWidth(), widget.getHeight(), true);
    juce::Graphics g (image);
    widget.paintEntireComponent (g, true);
    return image;
}

/** The pixel in the middle of the ring at an angle in degrees, clockwise
    from twelve o'clock, in a square of the given side at (left, top). */
juce::Colour ringPixel (const juce::Image& image, float degrees, float left = 0.0f, float top = 0.0f,
                        float squareSide = (float) side)
{
    const auto radius = squareSide / 2.0f * 0.9f;  // between the hole (0.8) and the rim
    const auto radians = juce::degreesToRadians (degrees);
    const auto x = left + squareSide / 2.0f + radius * std::sin (radians);
    const auto y = top + squareSide / 2.0f - radius * std::cos (radians);
    return image.getPixelAt ((int) std::floor (x), (int) std::floor (y));
}

bool isGold (juce::Colour c) { return c == juce::Colour (ProgressWidget::arcColour); }
bool isTrack (juce::Colour c) { return c == juce::Colour (ProgressWidget::trackColour); }

/** Degrees round the ring, off the boundaries that the cases below put arcs on. */
const float probeAngles[] = { 10, 35, 80, 100, 125, 170, 190, 215, 260, 280, 305, 350 };
} // namespace

TEST (ProgressWidget, percentagesFillTheRingClockwiseFromTwelve)
{
    struct Case
    {
        int percentage;
        float goldUpToDegrees;
    };
    const Case cases[] = { { 0, 0 }, { 25, 90 }, { 50, 180 }, { 75, 270 }, { 100, 360 },
                           // Out of range: drawn as the nearest end.
                           { -5, 0 }, { 140, 360 } };

    for (const auto& c : cases)
    {
        ProgressWidget widget;
        widget.setSize (side, side);
        widget.showProgress (c.percentage);
        const auto image = snapshot (widget);

        for (const auto angle : probeAngles)
        {
            const auto pixel = ringPixel (image, angle);
            if (angle < c.goldUpToDegrees)
                EXPECT_TRUE (isGold (pixel)) << c.percentage << "% at " << angle << " degrees: "
                                             << pixel.toDisplayString (true);
            else
                EXPECT_TRUE (isTrack (pixel)) << c.percentage << "% at " << angle << " degrees: "
                                              << pixel.toDisplayString (true);
        }

        // The hole and the corners stay see-through.
        EXPECT_EQ (image.getPixelAt (side / 2, side / 2).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (side / 2 + 70, side / 2).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
    }
}

TEST (ProgressWidget, halfDrawsTheRightHalfFromTwelveToSix)
{
    ProgressWidget widget;
    widget.setSize (side, side);
    widget.showProgress (50);
    const auto image = snapshot (widget);

    // Just right of twelve and just right of six are gold, just left of
    // both is grey: the arc is the right half, from top to bottom.
    const int centre = side / 2;
    EXPECT_TRUE (isGold (image.getPixelAt (centre + 3, 4)));
    EXPECT_TRUE (isTrack (image.getPixelAt (centre - 4, 4)));
    EXPECT_TRUE (isGold (image.getPixelAt (centre + 3, side - 5)));
    EXPECT_TRUE (isTrack (image.getPixelAt (centre - 4, side - 5)));
    EXPECT_TRUE (isGold (image.getPixelAt (side - 5, centre)));
    EXPECT_TRUE (isTrack (image.getPixelAt (4, centre)));
}

TEST (ProgressWidget, drawsInTheLargestCentredSquare)
{
    // The updating page gives the widget 0.2 x 0.13 of the window.
    ProgressWidget widget;
    widget.setSize (132, 57);
    widget.showProgress (100);
    const auto image = snapshot (widget);

    const float left = (132.0f - 57.0f) / 2.0f;
    for (const auto angle : probeAngles)
        EXPECT_TRUE (isGold (ringPixel (image, angle, left, 0.0f, 57.0f))) << angle;

    // Beside the square nothing is drawn.
    for (int y = 0; y < 57; ++y)
    {
        EXPECT_EQ (image.getPixelAt (30, y).getAlpha(), 0) << y;
        EXPECT_EQ (image.getPixelAt (101, y).getAlpha(), 0) << y;
    }
}

TEST (ProgressWidget, startsAsAnEmptyRingAndIdle)
{
    ProgressWidget widget;
    widget.setSize (side, side);

    EXPECT_EQ (widget.getMode(), ProgressWidget::initial);
    EXPECT_FALSE (widget.isSpinnerRunning());

    const auto image = snapshot (widget);
    for (const auto angle : probeAngles)
        EXPECT_TRUE (isTrack (ringPixel (image, angle))) << angle;
}

TEST (ProgressWidget, spinnerArcIsShortAtTheEndsOfItsSweepAndLongInTheMiddle)
{
    const auto atStart = ProgressWidget::spinnerArcAt (0.0f);
    const auto atMiddle = ProgressWidget::spinnerArcAt (0.5f);
    const auto atEnd = ProgressWidget::spinnerArcAt (1.0f);

    EXPECT_FLOAT_EQ (atStart.startDegrees, 0.0f);
    EXPECT_FLOAT_EQ (atStart.lengthDegrees, 30.0f);
    EXPECT_NEAR (atMiddle.startDegrees, 180.0f, 1.0e-3);
    EXPECT_NEAR (atMiddle.lengthDegrees, 60.0f, 1.0e-3);
    EXPECT_NEAR (atEnd.startDegrees, 360.0f, 1.0e-3);
    EXPECT_NEAR (atEnd.lengthDegrees, 30.0f, 1.0e-3);
}

TEST (ProgressWidget, spinnerDrawsItsArcAroundThePhase)
{
    ProgressWidget widget;
    widget.setSize (side, side);
    widget.startSpinning();

    // From 0, 25 ticks of 0.02 bring the phase to the middle of the sweep:
    // the arc then runs from 150 to 240 degrees.
    for (int i = 0; i < 25; ++i)
        widget.advanceSpinner();
    ASSERT_NEAR (widget.getPhase(), 0.5f, 1.0e-4);

    const auto image = snapshot (widget);
    for (const float angle : { 155.0f, 180.0f, 235.0f })
        EXPECT_TRUE (isGold (ringPixel (image, angle))) << angle;
    for (const float angle : { 145.0f, 245.0f, 0.0f, 90.0f, 300.0f })
        EXPECT_TRUE (isTrack (ringPixel (image, angle))) << angle;
}

TEST (ProgressWidget, spinnerPhaseCyclesBetweenItsBoundsIn43Ticks)
{
    ProgressWidget widget;

    // From 0 it first climbs to the end of the sweep and jumps back...
    int ticks = 0;
    float before = 0.0f;
    do
    {
        before = widget.getPhase();
        widget.advanceSpinner();
        ++ticks;
    } while (widget.getPhase() > before);
    EXPECT_EQ (ticks, 47);
    EXPECT_FLOAT_EQ (widget.getPhase(), 0.075f);

    // ...then every sweep takes 43 ticks and stays within 0.075 to 0.925.
    for (int sweep = 0; sweep < 3; ++sweep)
    {
        ticks = 0;
        float highest = 0.0f;
        do
        {
            before = widget.getPhase();
            widget.advanceSpinner();
            highest = juce::jmax (highest, widget.getPhase());
            ++ticks;
        } while (widget.getPhase() > before);
        EXPECT_EQ (ticks, 43) << sweep;
        EXPECT_LT (highest, 0.925f);
        EXPECT_NEAR (widget.getPhase(), 0.075f, 1.0e-6);
    }
}

TEST (ProgressWidget, firstPercentageStopsTheSpinnerForGood)
{
    ProgressWidget widget;
    widget.setSize (side, side);
    widget.startSpinning();
    widget.startSpinning();
    ASSERT_TRUE (widget.isSpinnerRunning());
    EXPECT_EQ (widget.getMode(), ProgressWidget::spinning);

    // The timer moves the spinner by itself.
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return widget.getPhase() > 0.0f; }));

    // Progress 0 is a percentage: the arc goes and the ring is empty.
    widget.showProgress (0);
    EXPECT_FALSE (widget.isSpinnerRunning());
    EXPECT_EQ (widget.getMode(), ProgressWidget::showingValue);
    const auto phase = widget.getPhase();

    const auto image = snapshot (widget);
    for (const auto angle : probeAngles)
        EXPECT_TRUE (isTrack (ringPixel (image, angle))) << angle;

    testsupport::pumpFor (60);
    EXPECT_EQ (widget.getPhase(), phase);

    widget.showProgress (40);
    EXPECT_EQ (widget.getValue(), 40);
    EXPECT_FALSE (widget.isSpinnerRunning());
}
