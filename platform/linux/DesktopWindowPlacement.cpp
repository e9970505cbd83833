// Through JUCE's own connection to the X server and its loaded Xlib.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/DesktopWindowPlacement.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform
{
void placeContentWhereAsked(void* nativeWindow)
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr || nativeWindow == nullptr)
        return;

    const auto window = (::Window) (juce::pointer_sized_uint) nativeWindow;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x11 = juce::X11Symbols::getInstance();
    auto* hints = x11->xAllocSizeHints();
    if (hints == nullptr)
        return;

    // What JUCE says of the window (its own place and size, USPosition and
    // USSize), and the gravity; the place a manager takes is the window's.
    XWindowAttributes attributes {};
    if (x11->xGetWindowAttributes(display, window, &attributes) == 0)
    {
        x11->xFree(hints);
        return;
    }
    hints->flags = USSize | USPosition | PWinGravity;
    hints->x = attributes.x;
    hints->y = attributes.y;
    hints->width = attributes.width;
    hints->height = attributes.height;
    hints->win_gravity = StaticGravity;
    x11->xSetWMNormalHints(display, window, hints);
    x11->xFree(hints);
}
} // namespace platform
