// The manual page is written by hand: it must not fall behind --help.
#include "cli/ExitCode.h"
#include "cli/Invocation.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

namespace
{
TEST (ManualPage, NamesEveryOptionAndExitCodeThatHelpNames)
{
    const auto page = juce::File (VARNOK_SOURCE_DIR).getChildFile ("packaging/varnok-update.1").loadFileAsString()
                          .replace ("\\-", "-");
    ASSERT_TRUE (page.startsWith (".TH VARNOK-UPDATE 1"));

    const auto help = Invocation::helpText();
    juce::StringArray options;
    for (const auto& word : juce::StringArray::fromTokens (help, " \n,|[]", ""))
        if (word.startsWith ("-"))
            options.addIfNotAlreadyThere (word);
    ASSERT_GE (options.size(), 10) << help;

    for (const auto& option : options)
        EXPECT_TRUE (page.contains (option)) << option.toStdString() << " is in --help but not in the manual page";

    for (const auto& command : { "list", "update", "info" })
        EXPECT_TRUE (page.contains (".B " + juce::String (command))) << command;

    for (const int code : { ExitCode::done, ExitCode::failed, ExitCode::nothingToDo, ExitCode::noProduct,
                            ExitCode::usage })
    {
        EXPECT_TRUE (page.contains (".B " + juce::String (code) + "\n")) << code;
        EXPECT_TRUE (help.contains ("  " + juce::String (code) + " ")) << code;
    }
}
} // namespace
