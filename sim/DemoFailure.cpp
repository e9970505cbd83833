/*
 * Holds the table that ties each failure name to the misbehaviour of a virtual device, and
 * searches it in two directions. demoFailureNamed turns a typed value into a failure, and
 * demoFailureCase turns a failure into its row. Both walk the one table from demoFailureCases, so
 * a new row is found by both.
 */
#include "sim/DemoFailure.h"

const std::vector<DemoFailureCase>& demoFailureCases()
{
    using Wired = sim::VirtualWiredProduct::Misbehaviour;
    using Wireless = sim::VirtualRadioModule::Misbehaviour;

    // Built on the first call and kept until the program ends, so references to rows stay valid.
    // The row for none must stay first, as demoFailureCase falls back to it.
    static const std::vector<DemoFailureCase> cases = {
        { DemoFailure::none, "0", "every update goes through", {}, {} },
        { DemoFailure::vanish, "vanish",
          "the wired product vanishes half-way through its first update, which fails at once; chosen again, it "
          "is found in its bootloader and the reinstall is offered",
          Wired::vanishMidWrite, {} },
        { DemoFailure::oldVersion, "old-version",
          "the wired product comes back from its first update running its old version, and the update fails; "
          "chosen again, it is offered the update again",
          Wired::comeBackWithTheOldVersion, {} },
        { DemoFailure::noReturn, "no-return",
          "the wired product does not come back after its first update, which fails 30 seconds later; chosen "
          "again, it plugs itself in running the new version",
          Wired::neverComeBack, {} },
        { DemoFailure::unitRefuses, "unit-refuses",
          "the Skylet unit reports \"No capability\" once its update is asked for, and the update fails", {},
          Wireless::unitReportsNoCapability },
        { DemoFailure::unitSilent, "unit-silent",
          "the Skylet unit asks for nothing after its first block, and the update fails a minute later", {},
          Wireless::unitGoesSilentAfterTheFirstBlock },
        { DemoFailure::unitLeaves, "unit-leaves",
          "the Skylet unit leaves mid-update while the radio module stays plugged, and the update fails", {},
          Wireless::unitLeavesMidUpdate },
        { DemoFailure::unitFallsBack, "unit-falls-back",
          "the Skylet unit writes and verifies its image but restarts with its old firmware, and the update fails",
          {}, Wireless::unitFallsBackToItsOldBuild },
    };
    return cases;
}

std::optional<DemoFailure> demoFailureNamed (const juce::String& value)
{
    // Spaces around the value are dropped but case counts: vanish between blanks is found, while
    // Vanish gives nothing.
    const auto name = value.trim();

    if (name.isEmpty())
        return DemoFailure::none;

    if (name == "1")
        return DemoFailure::vanish;

    for (const auto& c : demoFailureCases())
        if (name == c.name)
            return c.failure;

    // The value 0 does not get here, since it is the name of the first row.
    return std::nullopt;
}

const DemoFailureCase& demoFailureCase (DemoFailure failure)
{
    for (const auto& c : demoFailureCases())
        if (c.failure == failure)
            return c;

    return demoFailureCases().front();
}
