#pragma once
// Short transform animations on components. Its one kind of task spins a
// component once round its centre while it grows to full size: the connect
// pages greet a device that has just been plugged in with it.
//
// Message thread only. Time is taken from platform::tickCountMs(), so a test
// clock decides how far a running animation has got.
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

class TransformAnimator final : public juce::ChangeBroadcaster,
                                private juce::Timer
{
public:
    TransformAnimator();
    /** Stops the timer and drops the tasks still running, leaving their
        components' transforms as they are. */
    ~TransformAnimator() override;

    static constexpr int tickMs = 20;

    /** Cubic ease-out: c * ((t / d - 1)^3 + 1) + b. */
    static float cubicEaseOut (float time, float start, float change, float duration);

    /** One running animation of one component. */
    class AnimationTask
    {
    public:
        explicit AnimationTask (juce::Component* target) : component (target) {}
        virtual ~AnimationTask() = default;

        /** Moves the animation on by the milliseconds since the last tick;
            false when it has ended. */
        virtual bool update (int elapsedMs) { return false; }

        /** Called once when the task ends by itself. */
        virtual void finish() {}

        juce::Component* getComponent() const { return component.get(); }

    protected:
        /** Weak: the component may go while its animation runs. */
        juce::WeakReference<juce::Component> component;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnimationTask)
    };

    /** Rotates from one angle to another about the component's centre while
        scaling it from 0.6 to full size, then puts the transform back. */
    class RotationAnimationTask final : public AnimationTask
    {
    public:
        using Easing = float (*) (float time, float start, float change, float duration);

        explicit RotationAnimationTask (juce::Component* target) : AnimationTask (target) {}

        bool update (int elapsedMs) override;
        void finish() override;

        int elapsed = 0;
        int duration = 0;
        float fromAngle = 0.0f;
        float toAngle = 0.0f;
        Easing easing = &TransformAnimator::cubicEaseOut;
        /** Passes to run; -1 runs for ever. */
        int repeatCount = 1;
        int repeatsDone = 0;
        bool repeatForever = false;

        /** The transform at eased progress e (0 to 1) of a pass. */
        juce::AffineTransform transformAt (float e) const;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RotationAnimationTask)
    };

    /** Spins the component once from one angle to the other (radians) over
        the given time; a rotation already running for it starts again from
        the new angles. Does nothing without a component. */
    void animateRotation (juce::Component* component, float fromAngle, float toAngle, double seconds);

    bool isAnimating() const { return isTimerRunning(); }
    int getNumTasks() const noexcept { return tasks.size(); }

private:
    void timerCallback() override;

    juce::OwnedArray<AnimationTask> tasks;
    /** Tick count of the previous tick; 0 = none. */
    std::uint32_t lastTime = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TransformAnimator)
};
