// The program's entry point: JUCE creates the application object and runs
// the message loop.
#include "app/TarnUpdaterApplication.h"

START_JUCE_APPLICATION (TarnUpdaterApplication)
