#pragma once
#include <juce_core/juce_core.h>

/** What the wired device manager tells the pages, always on the message thread. */
class DeviceManagerListener
{
public:
    virtual ~DeviceManagerListener() = default;

    /** The watched product (by its catalogue name) was connected or disconnected. */
    virtual void deviceConnectionChanged(const juce::String& productName, bool connected) {}
};
