#include "platform/SystemVersion.h"

namespace platform
{
std::string operatingSystemVersion() { return {}; }
} // namespace platform
