// Entry point: everything else lives in the varnok library.
#include "app/TarnUpdaterApplication.h"

START_JUCE_APPLICATION(TarnUpdaterApplication)
