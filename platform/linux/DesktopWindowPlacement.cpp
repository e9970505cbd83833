// Through JUCE's own connection to the X server and its loaded Xlib.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/DesktopWindowPlacement.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <mutex>

namespace platform
{
namespace
{
// A window manager reads a window's size hints when they change, and keeps
// a gravity it read until it reads another one (openbox does). JUCE writes
// the hints anew before each of its moves, without a gravity: were the one
// given here overwritten before the manager read it, the manager would go
// on with the old one. So every write of the hints of a window named here,
// JUCE's too, carries the gravity chosen for it.
using SetHints = void (*)(::Display*, ::Window, XSizeHints*);
SetHints writeHints = nullptr;
std::mutex gravitiesLock;
std::map<::Window, int> gravities;

void writeHintsWithGravity(::Display* display, ::Window window, XSizeHints* hints)
{
    if (hints != nullptr)
    {
        const std::lock_guard<std::mutex> hold(gravitiesLock);
        if (const auto chosen = gravities.find(window); chosen != gravities.end())
        {
            hints->flags |= PWinGravity;
            hints->win_gravity = chosen->second;
        }
    }
    writeHints(display, window, hints);
}

/** Writes the window's size hints anew with the gravity given, which its
    later writes keep: JUCE's own (its place and size, USPosition and
    USSize). */
void setGravity(void* nativeWindow, int gravity)
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    if (display == nullptr || nativeWindow == nullptr)
        return;

    const auto window = (::Window) (juce::pointer_sized_uint) nativeWindow;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* x11 = juce::X11Symbols::getInstance();
    if (x11->xSetWMNormalHints != &writeHintsWithGravity)
    {
        writeHints = x11->xSetWMNormalHints;
        x11->xSetWMNormalHints = &writeHintsWithGravity;
    }
    {
        const std::lock_guard<std::mutex> hold(gravitiesLock);
        gravities[window] = gravity;
    }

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
    hints->flags = USSize | USPosition;
    hints->x = x;
    hints->y = y;
    hints->width = attributes.width;
    hints->height = attributes.height;
    x11->xSetWMNormalHints(display, window, hints);
    x11->xFree(hints);
}
} // namespace

void placeContentWhereAsked(void* nativeWindow) { setGravity(nativeWindow, StaticGravity); }

void placeFrameWhereAsked(void* nativeWindow) { setGravity(nativeWindow, NorthWestGravity); }
} // namespace platform
