// The root window's resources, through JUCE's own connection to the X server
// (and its dynamically loaded Xlib): the program opens no second connection.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/DesktopResources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

namespace platform
{
std::optional<double> desktopXftDpi()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr)
        return std::nullopt;

    std::string resources;
    {
        juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* x11 = juce::X11Symbols::getInstance();
        const auto root = x11->xRootWindow(display, x11->xDefaultScreen(display));
        // The whole property: a desktop's resources are a few kilobytes.
        juce::XWindowSystemUtilities::GetXProperty property(display, root, XA_RESOURCE_MANAGER, 0, 1 << 18, false,
                                                            XA_STRING);
        if (! property.success || property.data == nullptr || property.actualFormat != 8
            || property.actualType != XA_STRING)
            return std::nullopt;
        resources.assign(reinterpret_cast<const char*>(property.data), property.numItems);
    }
    return xftDpiOf(resources);
}
} // namespace platform
