#include "ui/PowerCondition.h"

#include "ui/versions/UpdateConditions.h"

PowerCondition::PowerCondition (std::function<void()> changedToCall) : changed (std::move (changedToCall))
{
    auto& backend = platform::powerBackend();
    // The watch first, so that no change falls between the read and it. Each
    // report is read on the watch's thread: a slow system then never holds
    // up the pages.
    watch = backend.watch ([this, &backend]
    {
        store (backend.read(), true);
        triggerAsyncUpdate();
    });
    store (backend.read(), false);
}

PowerCondition::~PowerCondition()
{
    // No report runs once the watch is gone; then none is pending.
    watch.reset();
    cancelPendingUpdate();
}

void PowerCondition::store (const platform::PowerStatus& newStatus, bool fromTheWatch)
{
    const std::lock_guard<std::mutex> hold (lock);
    // The first read must not overwrite what a report read after it.
    if (! fromTheWatch && toldByTheWatch)
        return;
    toldByTheWatch = toldByTheWatch || fromTheWatch;
    status = newStatus;
}

bool PowerCondition::allowsUpdate() const
{
    const std::lock_guard<std::mutex> hold (lock);
    return ! platform::tooLittlePowerForUpdate (status);
}

juce::String PowerCondition::line() const
{
    const std::lock_guard<std::mutex> hold (lock);
    return updateconditions::powerLine (status);
}

void PowerCondition::handleAsyncUpdate()
{
    if (changed)
        changed();
}
