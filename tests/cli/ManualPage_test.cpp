// The manual page is written by hand: it must not fall behind --help.
#include "cli/ExitCode.h"
#include "cli/Invocation.h"
#include "sim/DemoFailure.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

namespace
{
// Searches the source text of the manual page for names taken from the program: options cut out of
// the help text, exit codes from their constants and failure cases from demoFailureCases(). Each
// test first turns the page's escaped hyphens into plain ones, without which an option such as
// --json would not be found.
TEST (ManualPage, NamesEveryOptionAndExitCodeThatHelpNames)
{
    const auto page = juce::File (VARNOK_SOURCE_DIR).getChildFile ("packaging/varnok-update.1").loadFileAsString()
                          .replace ("\\-", "-");
    // A page that could not be loaded is an empty string and stops the test here.
    ASSERT_TRUE (page.startsWith (".TH VARNOK-UPDATE 1"));

    const auto help = Invocation::helpText();
    juce::StringArray options;
    // Brackets and bars separate words too, so "[-a|--all]" would give -a and --all.
    for (const auto& word : juce::StringArray::fromTokens (help, " \n,|[]", ""))
        if (word.startsWith ("-"))
            options.addIfNotAlreadyThere (word);
    ASSERT_GE (options.size(), 10) << help;

    for (const auto& option : options)
        EXPECT_TRUE (page.contains (option)) << option.toStdString() << " is in --help but not in the manual page";

    for (const auto& command : { "list", "update", "info", "history", "report" })
        EXPECT_TRUE (page.contains (".B " + juce::String (command))) << command;

    for (const int code : { ExitCode::done, ExitCode::failed, ExitCode::nothingToDo, ExitCode::noProduct,
                            ExitCode::usage })
    {
        // The newline makes the code stand alone: 1 does not match a line reading 10.
        EXPECT_TRUE (page.contains (".B " + juce::String (code) + "\n")) << code;
        EXPECT_TRUE (help.contains ("  " + juce::String (code) + " ")) << code;
    }
}

TEST (ManualPage, NamesEveryDemoFailureCaseWhereHelpDoes)
{
    const auto page = juce::File (VARNOK_SOURCE_DIR).getChildFile ("packaging/varnok-update.1").loadFileAsString()
                          .replace ("\\-", "-");
    // Only this section counts, so a case named elsewhere on the page does not pass.
    const auto environment = page.fromFirstOccurrenceOf (".SH ENVIRONMENT", false, false)
                                 .upToFirstOccurrenceOf (".SH ", false, false);
    ASSERT_TRUE (environment.contains ("VARNOK_DEMO_FAIL"));
    ASSERT_TRUE (page.contains (".SH EXIT STATUS"));

    const auto help = Invocation::helpText();
    for (const auto& c : demoFailureCases())
    {
        if (c.failure == DemoFailure::none)
            continue;
        EXPECT_TRUE (environment.contains ("\\fI" + juce::String (c.name) + "\\fR")) << c.name << " in the manual page";
        EXPECT_TRUE (help.contains (c.name)) << c.name << " in --help";
    }
}
} // namespace
