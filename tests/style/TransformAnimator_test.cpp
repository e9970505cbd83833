// The spin of a component round its centre: its course over time on a test
// clock, its end at the identity, restarts, and components that go away.
#include "platform/Clock.h"
#include "style/TransformAnimator.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr float twoPi = juce::MathConstants<float>::twoPi;

struct ChangeCounter final : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

/** A parent with a child placed away from the origin, as a page's arrow is. */
struct Scene
{
    Scene()
    {
        parent.setSize (660, 440);
        parent.addAndMakeVisible (child);
        child.setBounds (297, 378, 66, 44);
    }

    juce::Component parent;
    juce::Component child;
};

/** Runs the message loop until the animator's timer has ticked and moved the
    component on: its transform changed, or the animator stopped. Ticks run
    only inside the message loop, so the first one after the test clock was
    advanced sees the clock's present time; later ones change nothing more. */
bool ticked (const TransformAnimator& animator, const juce::Component& component)
{
    const auto before = component.getTransform();
    return testsupport::pumpUntil ([&] { return ! animator.isAnimating() || component.getTransform() != before; });
}

/** The expected transform at a point of the pass, written out from its
    definition: ease-out of the fraction, angle, scale 0.6 to 1.004. */
juce::AffineTransform expectedAt (float fraction, float from, float to, juce::Point<float> centre)
{
    const auto t = fraction - 1.0f;
    const auto e = t * t * t + 1.0f;
    const auto angle = from + (to - from) * e;
    const auto scale = (e + 0.01f) * 0.4f + 0.6f;
    return juce::AffineTransform::rotation (angle, centre.x, centre.y).scaled (scale, scale, centre.x, centre.y);
}

void expectTransform (const juce::AffineTransform& actual, const juce::AffineTransform& expected)
{
    EXPECT_NEAR (actual.mat00, expected.mat00, 1.0e-4);
    EXPECT_NEAR (actual.mat01, expected.mat01, 1.0e-4);
    EXPECT_NEAR (actual.mat02, expected.mat02, 1.0e-2);
    EXPECT_NEAR (actual.mat10, expected.mat10, 1.0e-4);
    EXPECT_NEAR (actual.mat11, expected.mat11, 1.0e-4);
    EXPECT_NEAR (actual.mat12, expected.mat12, 1.0e-2);
}
} // namespace

TEST (TransformAnimator, cubicEaseOutRunsFromStartToStartPlusChange)
{
    EXPECT_FLOAT_EQ (TransformAnimator::cubicEaseOut (0.0f, 0.0f, 1.0f, 1.0f), 0.0f);
    EXPECT_FLOAT_EQ (TransformAnimator::cubicEaseOut (0.5f, 0.0f, 1.0f, 1.0f), 0.875f);
    EXPECT_FLOAT_EQ (TransformAnimator::cubicEaseOut (1.0f, 0.0f, 1.0f, 1.0f), 1.0f);
    EXPECT_FLOAT_EQ (TransformAnimator::cubicEaseOut (2.0f, 3.0f, 4.0f, 4.0f), 3.0f + 4.0f * 0.875f);
}

TEST (TransformAnimator, spinRotatesAboutTheCentreAndEndsAtTheIdentityWithTheTimerStopped)
{
    platform::ManualClock clock (10000);
    Scene scene;
    TransformAnimator animator;
    ChangeCounter counter;
    animator.addChangeListener (&counter);

    animator.animateRotation (&scene.child, 0.0f, twoPi, 0.4);
    ASSERT_TRUE (animator.isAnimating());
    ASSERT_EQ (animator.getNumTasks(), 1);

    // The centre: the position in the parent plus the integer halves.
    const juce::Point<float> centre (297.0f + 33.0f, 378.0f + 22.0f);

    clock.advanceMs (100);
    ASSERT_TRUE (ticked (animator, scene.child));
    expectTransform (scene.child.getTransform(), expectedAt (0.25f, 0.0f, twoPi, centre));
    // The centre stays where it is; the component is drawn smaller than full size.
    const auto movedCentre = centre.transformedBy (scene.child.getTransform());
    EXPECT_NEAR (movedCentre.x, centre.x, 1.0e-2);
    EXPECT_NEAR (movedCentre.y, centre.y, 1.0e-2);

    clock.advanceMs (100);
    ASSERT_TRUE (ticked (animator, scene.child));
    expectTransform (scene.child.getTransform(), expectedAt (0.5f, 0.0f, twoPi, centre));
    EXPECT_TRUE (animator.isAnimating());
    EXPECT_EQ (counter.changes, 0);

    clock.advanceMs (200);
    ASSERT_TRUE (ticked (animator, scene.child));
    EXPECT_TRUE (scene.child.getTransform().isIdentity());
    EXPECT_FALSE (animator.isAnimating());
    EXPECT_EQ (animator.getNumTasks(), 0);
    // The end is told through a message of its own.
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return counter.changes > 0; }));
    EXPECT_EQ (counter.changes, 1);
    animator.removeChangeListener (&counter);
}

TEST (TransformAnimator, spinOnTheRealClockEndsAtTheIdentity)
{
    Scene scene;
    TransformAnimator animator;
    animator.animateRotation (&scene.child, 0.0f, twoPi, 0.4);

    EXPECT_TRUE (testsupport::pumpUntil ([&] { return ! animator.isAnimating(); }));
    EXPECT_TRUE (scene.child.getTransform().isIdentity());
}

TEST (TransformAnimator, secondSpinOfTheSameComponentRestartsItsTask)
{
    platform::ManualClock clock (5000);
    Scene scene;
    juce::Component other;
    scene.parent.addAndMakeVisible (other);
    other.setBounds (10, 10, 50, 50);
    TransformAnimator animator;

    animator.animateRotation (&scene.child, 0.0f, twoPi, 0.4);
    animator.animateRotation (&other, 0.0f, twoPi, 0.4);
    clock.advanceMs (300);
    ASSERT_TRUE (ticked (animator, scene.child));

    // Again for the first component, from new angles and a new length.
    animator.animateRotation (&scene.child, 1.0f, 2.0f, 1.0);
    EXPECT_EQ (animator.getNumTasks(), 2);

    clock.advanceMs (200);
    ASSERT_TRUE (ticked (animator, scene.child));
    // The other one has ended; the restarted one is at 200 of its 1000 ms.
    EXPECT_TRUE (other.getTransform().isIdentity());
    EXPECT_EQ (animator.getNumTasks(), 1);
    expectTransform (scene.child.getTransform(), expectedAt (0.2f, 1.0f, 2.0f, { 330.0f, 400.0f }));

    clock.advanceMs (800);
    ASSERT_TRUE (ticked (animator, scene.child));
    EXPECT_TRUE (scene.child.getTransform().isIdentity());
    EXPECT_FALSE (animator.isAnimating());
}

TEST (TransformAnimator, componentDeletedMidSpinEndsItsTaskAtTheNextTick)
{
    platform::ManualClock clock (5000);
    juce::Component parent;
    auto child = std::make_unique<juce::Component>();
    parent.addAndMakeVisible (*child);
    child->setBounds (0, 0, 40, 40);
    TransformAnimator animator;
    ChangeCounter counter;
    animator.addChangeListener (&counter);

    animator.animateRotation (child.get(), 0.0f, twoPi, 0.4);
    clock.advanceMs (100);
    ASSERT_TRUE (ticked (animator, *child));
    ASSERT_TRUE (animator.isAnimating());

    child.reset();
    clock.advanceMs (20);
    EXPECT_TRUE (testsupport::pumpUntil ([&] { return ! animator.isAnimating(); }));

    EXPECT_EQ (animator.getNumTasks(), 0);
    ASSERT_TRUE (testsupport::pumpUntil ([&] { return counter.changes > 0; }));
    EXPECT_EQ (counter.changes, 1);
    animator.removeChangeListener (&counter);
}

TEST (TransformAnimator, lateTickEndsThePassWithoutOvershooting)
{
    platform::ManualClock clock (5000);
    Scene scene;
    TransformAnimator animator;

    struct Watcher final : juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component& c, bool, bool) override
        {
            largestScale = juce::jmax (largestScale, std::abs (c.getTransform().getDeterminant()));
        }
        float largestScale = 0.0f;
    } watcher;
    scene.child.addComponentListener (&watcher);

    // A message thread that stalled for ten minutes: the first tick comes
    // 1500 pass lengths late.
    animator.animateRotation (&scene.child, 0.0f, twoPi, 0.4);
    clock.advanceMs (600000);
    ASSERT_TRUE (ticked (animator, scene.child));

    EXPECT_FALSE (animator.isAnimating());
    EXPECT_TRUE (scene.child.getTransform().isIdentity());
    // No transform on the way was larger than the end of a pass (1.004 squared).
    EXPECT_LE (watcher.largestScale, 1.01f);
    scene.child.removeComponentListener (&watcher);
}

TEST (TransformAnimator, nothingToSpinOrNoTimeToSpinIn)
{
    TransformAnimator animator;
    animator.animateRotation (nullptr, 0.0f, twoPi, 0.4);
    EXPECT_FALSE (animator.isAnimating());
    EXPECT_EQ (animator.getNumTasks(), 0);

    // A pass of no length ends at the first tick, back at the identity.
    platform::ManualClock clock (5000);
    Scene scene;
    animator.animateRotation (&scene.child, 0.0f, twoPi, 0.0);
    clock.advanceMs (20);
    ASSERT_TRUE (ticked (animator, scene.child));
    EXPECT_FALSE (animator.isAnimating());
    EXPECT_TRUE (scene.child.getTransform().isIdentity());
}

TEST (TransformAnimator, destroyedWhileRunningLeavesTheComponentAlone)
{
    platform::ManualClock clock (5000);
    Scene scene;
    {
        TransformAnimator animator;
        animator.animateRotation (&scene.child, 0.0f, twoPi, 0.4);
        clock.advanceMs (100);
        ASSERT_TRUE (ticked (animator, scene.child));
        ASSERT_FALSE (scene.child.getTransform().isIdentity());
    }
    // No tick reaches the deleted animator, and the transform stays where
    // the last tick left it.
    const auto left = scene.child.getTransform();
    clock.advanceMs (300);
    testsupport::pumpFor (3 * TransformAnimator::tickMs);
    EXPECT_EQ (scene.child.getTransform(), left);
}
