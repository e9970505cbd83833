#pragma once
// What the pages and the command line say when an update may not start yet:
// the computer's battery is too low, or another program of ours is updating
// a product. Both ask here, so that they say the same.
#include "platform/PowerSource.h"

#include <juce_core/juce_core.h>

namespace updateconditions
{
/** "Connect your computer to power: its battery is at 7 %." when the status
    holds an update back (platform::tooLittlePowerForUpdate); else empty. */
juce::String powerLine (const platform::PowerStatus& status);

/** "Another program is updating a Varnok product on this computer." */
juce::String anotherProgramLine();
} // namespace updateconditions
