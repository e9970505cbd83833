#pragma once
// The window's scale on a desktop that JUCE cannot read its scale from: JUCE
// 7 on Linux asks GNOME's settings and the screen's size, never the Xft.dpi
// resource that KDE, Xfce and most other desktops set.
#include <optional>

namespace desktopscale
{
/** The smallest and largest scale taken from the desktop. */
constexpr double smallest = 1.0;
constexpr double largest = 4.0;

/** The scale to apply on top of the one JUCE found (`foundScale`, its main
    display's), from the desktop's Xft.dpi: dpi / 96, fractions allowed.
    Nothing when JUCE found a scale of its own (it is kept), when there is no
    Xft.dpi, and when the scale would lie outside smallest..largest or is 1. */
std::optional<double> fromXftDpi (std::optional<double> xftDpi, double foundScale);

/** Applies the desktop's scale to every window the program opens (JUCE's
    global scale factor); returns the scale applied, if any. Called before
    the first window opens. */
std::optional<double> apply();
} // namespace desktopscale
