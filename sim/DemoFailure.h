#pragma once
// The ways the demos' virtual devices can be told to fail, by the
// VARNOK_DEMO_FAIL environment variable: each shows what a user meets when
// an update goes wrong, in the window's demo and in varnok-update --demo
// alike. Only the first update of each device fails; the next one goes
// through.
#include "sim/VirtualRadioModule.h"
#include "sim/VirtualWiredProduct.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

enum class DemoFailure
{
    none,
    vanish,      // the wired product vanishes half-way through its write
    oldVersion,  // the wired product comes back running its old version
    noReturn,    // the wired product does not come back after its restart
    unitRefuses, // the Skylet unit reports "No capability" once its update is asked for
    unitSilent,  // the Skylet unit asks for nothing after its first block
    unitLeaves,  // the Skylet unit leaves mid-update while the module stays plugged
    unitFallsBack // the Skylet unit verifies its image but restarts with its old build
};

struct DemoFailureCase
{
    DemoFailure failure;
    const char* name;  // the value of VARNOK_DEMO_FAIL
    const char* shows; // what the user sees, for the demo's first words
    /** What the wired products, or the Skylet's module, do wrong for it. */
    std::optional<sim::VirtualWiredProduct::Misbehaviour> wired;
    std::optional<sim::VirtualRadioModule::Misbehaviour> wireless;
};

/** Every failure case, as the README lists them. */
const std::vector<DemoFailureCase>& demoFailureCases();

/** The case a value of VARNOK_DEMO_FAIL names: empty or "0" is none, "1"
    is vanish (as before the cases had names); an unknown value gives nothing. */
std::optional<DemoFailure> demoFailureNamed (const juce::String& value);

/** The case's row of demoFailureCases(). */
const DemoFailureCase& demoFailureCase (DemoFailure failure);
