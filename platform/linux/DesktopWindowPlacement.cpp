// Through JUCE's own connection to the X server and its loaded Xlib.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/DesktopWindowPlacement.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace platform
{
namespace
{
/** Writes the window's size hints anew: JUCE's own (its place and size,
    USPosition and USSize) with the gravity given. */
void setGravity(void* nativeWindow, int gravity)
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

    XWindowAttributes attributes {};
    ::Window child = 0;
    int x = 0, y = 0;
    if (x11->xGetWindowAttributes(display, window, &attributes) == 0
        || ! x11->xTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child))
    {
        x11->xFree(hints);
        return;
    }
    hints->flags = USSize | USPosition | PWinGravity;
    hints->x = x;
    hints->y = y;
    hints->width = attributes.width;
    hints->height = attributes.height;
    hints->win_gravity = gravity;
    x11->xSetWMNormalHints(display, window, hints);
    x11->xFree(hints);
}
} // namespace

void placeContentWhereAsked(void* nativeWindow) { setGravity(nativeWindow, StaticGravity); }

void placeFrameWhereAsked(void* nativeWindow) { setGravity(nativeWindow, NorthWestGravity); }
} // namespace platform
