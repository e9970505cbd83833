#pragma once
// The switches that only answer on standard output. They are looked at before
// JUCE starts, so they work where no window can open: in a terminal without a
// display, over ssh, in a package's install test.
#include <optional>
#include <string>

namespace CommandLine
{
/** What to print for these arguments (argv[1] on) before ending the program
    with success, or nothing when the program is to start its window. The
    first of --version and --help on the line decides. */
std::optional<std::string> answerFor (int argc, const char* const* argv);

/** "Varnok Firmware Updater 1.7.27.0" and a line end. */
std::string versionText();

/** The command's usage and its switches. */
std::string helpText();
} // namespace CommandLine
