// Windows places a window by its frame, which the program knows before the
// window is shown: nothing to ask.
#include "platform/DesktopWindowPlacement.h"

namespace platform
{
void placeContentWhereAsked(void*) {}

void placeFrameWhereAsked(void*) {}
} // namespace platform
