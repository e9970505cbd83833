/*
 * Answers the switches that need only text by scanning the arguments in order; an empty result
 * lets the program go on to its window.
 */
#include "app/CommandLine.h"

#include <cstring>

namespace CommandLine
{
std::optional<std::string> answerFor (int argc, const char* const* argv)
{
    // Starts at 1 because argv[0] is the program's name; without arguments the loop never runs.
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--version") == 0)
            return versionText();
        if (std::strcmp (argv[i], "--help") == 0 || std::strcmp (argv[i], "-h") == 0)
            return helpText();
    }
    // --demo and unknown words get no answer here, so the program starts as usual.
    return std::nullopt;
}

std::string versionText()
{
    return std::string (VARNOK_APP_NAME) + " " + VARNOK_APP_VERSION + "\n";
}

std::string helpText()
{
    // Keep in step with the manual page, packaging/varnok-firmware-updater.1.
    return "Usage: varnok-firmware-updater [--demo]\n"
           "Updates the firmware of Varnok's USB audio products, wired and wireless.\n"
           "\n"
           "  --demo     without a Varnok device attached, offer virtual devices to try it on\n"
           "  --version  print the version and exit\n"
           "  --help     print this help and exit\n";
}
} // namespace CommandLine
