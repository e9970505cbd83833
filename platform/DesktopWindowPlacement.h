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
    place and before it is shown, and undone with placeFrameWhereAsked()
    once the window is framed. The handle is the native window's (JUCE's
    getWindowHandle). Nothing on Windows, whose windows are placed by their
    frame by the program itself. */
void placeContentWhereAsked(void* nativeWindow);

/** Tells the window manager that the window's later places are its
    frame's, the X default that JUCE's own moves count on: it asks for the
    place of the frame it knows. A manager keeps a gravity given once
    (openbox does) until it is given another, so without this every later
    move of JUCE's (one comes after each pause of three seconds in the
    drawing, when JUCE lets its picture of the window go) put the content
    up and left by the frame. Either call's gravity stays in every later
    write of the window's size hints, JUCE's included, so that a manager
    that reads them late still reads it. Nothing on Windows. */
void placeFrameWhereAsked(void* nativeWindow);
} // namespace platform
