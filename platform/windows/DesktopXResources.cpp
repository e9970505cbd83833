// Windows has no X resources: it tells the program its scale itself (the
// manifest declares per-monitor awareness and JUCE follows each monitor).
#include "platform/DesktopResources.h"

namespace platform
{
std::optional<double> desktopXftDpi()
{
    return std::nullopt;
}
} // namespace platform
