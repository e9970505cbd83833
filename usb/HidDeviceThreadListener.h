#pragma once

/** What the wired device thread reports, on the device thread itself. */
class HidDeviceThreadListener
{
public:
    virtual ~HidDeviceThreadListener() = default;

    /** The one update attempt of an update thread has ended. */
    virtual void updateFinished(bool success) {}
    /** A watch thread saw the product come or go (and reports once at its start). */
    virtual void devicePresenceChanged(bool present) {}
    /** A watch thread saw another program of ours take the products' lock
        (true) or let it go (false). */
    virtual void productLockChanged(bool heldElsewhere) {}
};
