/*
 * Runs rotate-and-grow animations from one shared timer. animateRotation creates or resets the
 * component's task and starts the timer if it is idle. Each tick hands the elapsed milliseconds to
 * the tasks, drops those that report their end with a change message for each, and stops the timer
 * once none are left.
 */
#include "style/TransformAnimator.h"

#include "platform/Clock.h"

TransformAnimator::TransformAnimator() = default;

TransformAnimator::~TransformAnimator()
{
    stopTimer();
}

// Fast at first, then slowing: at time 0.5 of 1, t is -0.5 and its cube -0.125, so 0.875 of the
// change is already done.
float TransformAnimator::cubicEaseOut (float time, float start, float change, float duration)
{
    const auto t = time / duration - 1.0f;
    return change * (t * t * t + 1.0f) + start;
}

void TransformAnimator::animateRotation (juce::Component* component, float fromAngle, float toAngle,
                                         double seconds)
{
    if (component == nullptr)
        return;

    RotationAnimationTask* task = nullptr;

    // A component keeps at most one rotation task, since two would overwrite each other's
    // transform on every tick.
    for (int i = tasks.size(); --i >= 0;)
    {
        auto* candidate = dynamic_cast<RotationAnimationTask*> (tasks.getUnchecked (i));

        if (candidate != nullptr && candidate->getComponent() == component)
        {
            task = candidate;
            break;
        }
    }

    if (task == nullptr)
        task = static_cast<RotationAnimationTask*> (tasks.add (new RotationAnimationTask (component)));

    task->easing = &cubicEaseOut;
    task->elapsed = 0;
    task->repeatForever = false;
    task->repeatsDone = 0;
    task->repeatCount = 1;
    task->fromAngle = fromAngle;
    task->toAngle = toAngle;
    task->duration = (int) (seconds * 1000.0);

    if (! isTimerRunning())
    {
        // After an idle spell lastTime is stale; without this the first step would count the whole
        // pause as animation time.
        lastTime = platform::tickCountMs();
        startTimer (tickMs);
    }
}

void TransformAnimator::timerCallback()
{
    const auto now = platform::tickCountMs();

    // With no earlier tick on record the step becomes 0 rather than the whole tick count.
    if (lastTime == 0 || lastTime == now)
        lastTime = now;

    const auto step = (int) (now - lastTime);

    // Runs backwards so that removing a finished task does not shift the ones still to be visited.
    for (int i = tasks.size(); --i >= 0;)
    {
        if (! tasks.getUnchecked (i)->update (step))
        {
            tasks.remove (i);
            sendChangeMessage();
        }
    }

    lastTime = now;

    if (tasks.isEmpty())
        stopTimer();
}

//==============================================================================
juce::AffineTransform TransformAnimator::RotationAnimationTask::transformAt (float e) const
{
    const auto* c = component.get();

    if (c == nullptr)
        return {};

    const auto angle = fromAngle + (toAngle - fromAngle) * e;
    // Goes from 0.604 at e = 0 to 1.004 at e = 1; finish() then puts back the exact size.
    const auto scale = (e + 0.01f) * 0.4f + 0.6f;
    // The pivot is in the parent's coordinates, where a component's transform applies.
    const auto centreX = (float) (c->getX() + c->getWidth() / 2);
    const auto centreY = (float) (c->getY() + c->getHeight() / 2);

    return juce::AffineTransform::rotation (angle, centreX, centreY).scaled (scale, scale, centreX, centreY);
}

bool TransformAnimator::RotationAnimationTask::update (int elapsedMs)
{
    if (auto* c = component.get())
    {
        elapsed += elapsedMs;
        // A pass of no length is over at once rather than a division by zero.
        const auto fraction = duration > 0 ? (float) elapsed / (float) duration : 1.0f;
        // A tick that comes late (a busy or suspended message thread) would
        // otherwise ease far past the end: the cube of the overrun blows the
        // scale up to sizes that overflow the component's bounds.
        const auto e = easing (juce::jlimit (0.0f, 1.0f, fraction), 0.0f, 1.0f, 1.0f);
        c->setTransform (transformAt (e));

        if (fraction >= 0.0f && fraction < 1.0f)
            return true;
    }
    else
    {
        // Nothing left to turn: whatever the repeats say, the task is done.
        return false;
    }

    if (! repeatForever)
    {
        ++repeatsDone;

        if (repeatCount >= 0 && repeatsDone >= repeatCount)
        {
            finish();
            return false;
        }
    }

    elapsed = 0;
    // With a count of -1 the first pass is still counted above; from here on the counting is
    // skipped.
    repeatForever = repeatCount == -1;
    return true;
}

void TransformAnimator::RotationAnimationTask::finish()
{
    if (auto* c = component.get())
        c->setTransform ({});
}
