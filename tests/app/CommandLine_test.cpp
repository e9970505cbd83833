// Which command lines end the program with an answer before any window opens.
#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
enum class Answer { window, version, help };

struct Case
{
    // Holds bare pointers, which is fine for the string literals below because they live as long
    // as the program.
    std::vector<const char*> args;  // after the program's name
    Answer expected;
};

// Sorts the optional text by comparing it with the version text first. Any other text must equal
// the help text; if it does not, the expectation records a failure and the case still counts as
// help.
Answer answerKind (const std::vector<const char*>& args)
{
    // The program's name fills slot 0, as in a real argv. No null pointer closes the list, so the
    // count passed along has to be right.
    std::vector<const char*> argv { "varnok-firmware-updater" };
    argv.insert (argv.end(), args.begin(), args.end());
    const auto answer = CommandLine::answerFor ((int) argv.size(), argv.data());
    if (! answer)
        return Answer::window;
    if (*answer == CommandLine::versionText())
        return Answer::version;
    EXPECT_EQ (*answer, CommandLine::helpText());
    return Answer::help;
}
} // namespace

TEST (CommandLine, versionAndHelpAnswerAndEverythingElseStartsTheWindow)
{
    // Where both switches appear, the first one decides: "--version --help" gives the version, and
    // the reverse order gives the help.
    const Case cases[] = {
        { {}, Answer::window },
        { { "--demo" }, Answer::window },
        { { "--version" }, Answer::version },
        { { "--demo", "--version" }, Answer::version },
        { { "--help" }, Answer::help },
        { { "-h" }, Answer::help },
        { { "--version", "--help" }, Answer::version },
        { { "--help", "--version" }, Answer::help },
        // Only whole words count: these are no switches of ours.
        { { "--versions" }, Answer::window },
        { { "-version" }, Answer::window },
        { { "--Version" }, Answer::window },
        { { "" }, Answer::window },
    };
    for (const auto& c : cases)
    {
        // Each argument is quoted, so an empty one shows up as '' in a failure message.
        std::string line;
        for (auto* a : c.args)
            line += std::string (" '") + a + "'";
        EXPECT_EQ (answerKind (c.args), c.expected) << "arguments:" << line;
    }
}
