#pragma once
// The computer's power source as a page follows it: whether an update may
// start now, and the line that says why not. The system tells each change
// (platform::PowerBackend::watch); nothing polls. The page hears of a change
// on the message thread.
#include "platform/PowerSource.h"

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <memory>
#include <mutex>

/** Where the version pages show the line, in their proportions: below
    their texts. */
inline const juce::Rectangle<float> powerLineArea { 0.0f, 0.7f, 1.0f, 0.066f };

class PowerCondition final : private juce::AsyncUpdater
{
public:
    /** Reads the status now and follows it; changed is called on the
        message thread after each change the system tells. */
    explicit PowerCondition (std::function<void()> changed);
    ~PowerCondition() override;

    /** Whether the power lets an update start (platform::tooLittlePowerForUpdate). */
    bool allowsUpdate() const;
    /** "Connect your computer to power: its battery is at 7 %.", or empty. */
    juce::String line() const;

private:
    void handleAsyncUpdate() override;
    void store (const platform::PowerStatus& status, bool fromTheWatch);

    const std::function<void()> changed;
    mutable std::mutex lock;
    platform::PowerStatus status;
    bool toldByTheWatch = false;
    std::unique_ptr<platform::PowerWatch> watch;

    JUCE_DECLARE_NON_COPYABLE (PowerCondition)
};
