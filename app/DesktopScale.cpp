#include "app/DesktopScale.h"

#include "platform/DesktopResources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>

namespace desktopscale
{
std::optional<double> fromXftDpi (std::optional<double> xftDpi, double foundScale)
{
    // JUCE's own finding comes from the desktop's explicit setting: it wins.
    if (std::abs (foundScale - 1.0) > 1.0e-6 || ! xftDpi)
        return std::nullopt;

    const auto scale = *xftDpi / 96.0;
    if (! (scale >= smallest && scale <= largest) || std::abs (scale - 1.0) < 1.0e-6)
        return std::nullopt;
    return scale;
}

std::optional<double> apply()
{
    auto& desktop = juce::Desktop::getInstance();
    const auto* display = desktop.getDisplays().getPrimaryDisplay();
    if (display == nullptr)
        return std::nullopt;

    const auto scale = fromXftDpi (platform::desktopXftDpi(), display->scale);
    if (scale)
        desktop.setGlobalScaleFactor ((float) *scale);
    return scale;
}
} // namespace desktopscale
