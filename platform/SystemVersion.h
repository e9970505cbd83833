#pragma once
// What the operating system says of itself, for a report to support.
#include <string>

namespace platform
{
/** The distribution and the kernel release on Linux ("Debian GNU/Linux 12
    (bookworm), kernel 6.1.0-18-amd64"); empty where the toolkit's own name
    of the system already holds its version (Windows). */
std::string operatingSystemVersion();
} // namespace platform
