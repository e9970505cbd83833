#pragma once
// What the wireless device manager tells the pages. Every call arrives on the
// message thread, the listener registered last first; a listener may remove
// itself during its call.
#include "wireless/RTXUpdateOutcome.h"

class RTXDeviceManagerListener
{
public:
    virtual ~RTXDeviceManagerListener() = default;

    /** A radio module was started and answered its version query (true), or
        the framework fell back to waiting for one (false). */
    virtual void rtxConnectionChanged (bool connected) {}

    /** How far the current pass of the update has got, 0 to 100. */
    virtual void rtxProgressChanged (int percent) {}

    /** The unit has verified the whole image. */
    virtual void rtxUpdateComplete() {}

    /** The update asked for has ended for every unit it concerned. */
    virtual void rtxUpdateEnded (RTXUpdateOutcome outcome) {}

    /** Another program of ours began (true) or ended (false) an update, and
        the radio module is left alone meanwhile. */
    virtual void rtxAnotherProgramChanged (bool updating) {}
};
