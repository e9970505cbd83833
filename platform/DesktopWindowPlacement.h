#pragma once
// Where a new window appears. An X window manager puts a new window's frame,
// not its content, at the place the window asks for, unless the window says
// that its place is its content's (the window gravity StaticGravity of its
// size hints); otherwise a window placed in the centre shows up shifted by
// its frame until it moves itself back.

namespace platform
{
/** Tells the window manager that the window's own place, when it is first
    shown, is that of its content. To be called after the window has its
    place and before it is shown; JUCE's later moves replace the hint. The
    handle is the native window's (JUCE's getWindowHandle). Nothing on
    Windows, whose windows are placed by their frame by the program itself. */
void placeContentWhereAsked(void* nativeWindow);
} // namespace platform
