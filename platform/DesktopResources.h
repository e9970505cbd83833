#pragma once
// What the X desktop publishes for its programs in the root window's
// resources (RESOURCE_MANAGER, what xrdb loads): here the text resolution,
// Xft.dpi, which KDE, Xfce and most other desktops set to their scale
// times 96.
#include <optional>
#include <string_view>

namespace platform
{
/** The value of the Xft.dpi line of a resource string ("Xft.dpi:\t192"), as
    a number; nothing when there is no such line or its value is not a plain
    decimal number. Of several lines the last counts, as for xrdb. */
std::optional<double> xftDpiOf(std::string_view resources);

/** The desktop's Xft.dpi, read from the root window of the display the
    program uses; nothing without an X display, without the resource, and on
    Windows, which tells programs its scale itself. Needs JUCE's display
    connection, so it is called on the message thread. */
std::optional<double> desktopXftDpi();
} // namespace platform
