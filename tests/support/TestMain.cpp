// The main of every test executable: starts JUCE's message manager and GUI
// services once, without an application object, then runs the tests.
#include "support/TestSystem.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace
{
juce::JUCEApplicationBase* noApplication() { return nullptr; }
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Without a display named, JUCE falls back to the first X server of the
    // machine, which may be another program's (a window stage's Xvfb that
    // goes away mid-test). Tests that want a display are given one by name;
    // the others draw off-screen.
    std::string display;
    if (! testsupport::getEnvironment("DISPLAY", display) || display.empty())
        testsupport::setEnvironment("DISPLAY", ":65535");
    // Without an application object JUCE installs no X error handler of its
    // own; asking for one that does not exist keeps a harmless X error from
    // ending the process under Xvfb.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    testsupport::isolateFromMachine();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    testsupport::endMachineIsolation();
    return result;
}
