#include "app/TarnUpdaterApplication.h"

void TarnUpdaterApplication::initialise(const juce::String&)
{
    window = std::make_unique<juce::DocumentWindow>(getApplicationName(), juce::Colours::black,
                                                    juce::DocumentWindow::closeButton);
    window->setUsingNativeTitleBar(true);
    window->centreWithSize(660, 440);
    window->setVisible(true);
}

void TarnUpdaterApplication::shutdown() { window = nullptr; }
