#include "app/QuitRule.h"

bool applyQuitRule()
{
    // Nothing can run yet that a quit would cut short: no device is watched
    // or updated by this program so far.
    return true;
}
