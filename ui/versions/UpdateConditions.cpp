/*
 * Turns a power status into a sentence or an empty text, leaving both the limit and the percentage
 * shown to platform.
 */
#include "ui/versions/UpdateConditions.h"

namespace updateconditions
{
juce::String powerLine (const platform::PowerStatus& status)
{
    if (! platform::tooLittlePowerForUpdate (status))
        return {};
    return "Connect your computer to power: its battery is at " + juce::String (platform::shownBatteryPercent (status))
           + " %.";
}

juce::String anotherProgramLine() { return "Another program is updating a Varnok product on this computer."; }
} // namespace updateconditions
