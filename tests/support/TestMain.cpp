// The main of every test executable: starts JUCE's message manager and GUI
// services once, without an application object, then runs the tests.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::JUCEApplicationBase* noApplication() { return nullptr; }
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // Without an application object JUCE installs no X error handler of its
    // own; asking for one that does not exist keeps a harmless X error from
    // ending the process under Xvfb.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
