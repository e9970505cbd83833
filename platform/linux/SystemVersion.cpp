#include "platform/SystemVersion.h"

#include <fstream>
#include <sys/utsname.h>

namespace platform
{
std::string operatingSystemVersion()
{
    std::string text;
    std::ifstream release("/etc/os-release");
    for (std::string line; std::getline(release, line);)
        if (line.rfind("PRETTY_NAME=", 0) == 0)
        {
            text = line.substr(12);
            if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
                text = text.substr(1, text.size() - 2);
            break;
        }
    // Bounded: the file is the system's, but nothing read here is trusted.
    if (text.size() > 120)
        text.resize(120);
    struct utsname names {};
    if (::uname(&names) == 0)
        text += std::string(text.empty() ? "" : ", ") + "kernel " + names.release + " " + names.machine;
    return text;
}
} // namespace platform
