/*
 * Feeds command lines to Invocation::parse and checks the value it returns, without running a
 * command. Accepted lines are checked field by field, and refused ones by a piece of the reason
 * they give. Mistakes are reported through the error field of the returned value, so a caller has
 * to look at error before it relies on the other fields.
 */
#include "cli/Invocation.h"

#include <gtest/gtest.h>

namespace
{
// Splits at blanks, so "Camtrel XR" reaches parse as two words, just as an unquoted name would
// from a shell.
juce::StringArray words (const char* line) { return juce::StringArray::fromTokens (line, " ", ""); }

TEST (Invocation, CommandsAndTheirOptionsAreRead)
{
    auto i = Invocation::parse (words ("update Brisko --force --yes --wait 30"));
    EXPECT_TRUE (i.error.isEmpty()) << i.error;
    EXPECT_EQ (i.command, Invocation::Command::update);
    EXPECT_EQ (i.product, "Brisko");
    EXPECT_TRUE (i.force);
    EXPECT_TRUE (i.yes);
    EXPECT_EQ (i.waitSeconds, 30);

    // A name of several words may come unquoted; options may stand anywhere.
    i = Invocation::parse (words ("--demo update Camtrel XR -y --wait=5"));
    EXPECT_TRUE (i.error.isEmpty()) << i.error;
    EXPECT_EQ (i.product, "Camtrel XR");
    EXPECT_TRUE (i.demo);
    // The number may follow --wait as its own word or after an equals sign; both forms must fill
    // the same field.
    EXPECT_EQ (i.waitSeconds, 5);

    i = Invocation::parse (words ("list --json"));
    EXPECT_EQ (i.command, Invocation::Command::list);
    EXPECT_TRUE (i.json);

    i = Invocation::parse (words ("update"));
    EXPECT_EQ (i.command, Invocation::Command::update);
    EXPECT_TRUE (i.product.isEmpty());

    // Scripts follow an update as JSON events, or hear only its last line.
    i = Invocation::parse (words ("update --json --yes"));
    EXPECT_TRUE (i.error.isEmpty()) << i.error;
    EXPECT_TRUE (i.json);
    EXPECT_FALSE (i.quiet);
    i = Invocation::parse (words ("update SIM0002 -q"));
    EXPECT_TRUE (i.error.isEmpty()) << i.error;
    // parse keeps the word as it was written and does not look it up among the products. Whether
    // something of that name exists is decided when the command runs.
    EXPECT_EQ (i.product, "SIM0002");
    EXPECT_TRUE (i.quiet);

    // Help and version win over everything else, mistakes included.
    EXPECT_EQ (Invocation::parse (words ("update --bogus --help")).command, Invocation::Command::help);
    EXPECT_EQ (Invocation::parse (words ("--version")).command, Invocation::Command::version);
}

TEST (Invocation, WrongCommandLinesAreRefusedWithAReason)
{
    const struct
    {
        const char* line;
        // Only a piece of the reason, so its wording can change around it. Two of the --wait rows
        // guard limits: -1 must be read as a bad value and not as an option, and 99999999999 is
        // beyond a 32-bit int (2147483647) and must be refused, not wrapped into some other
        // number.
        const char* reasonContains;
    } cases[] {
        { "", "no command" },
        { "flash Brisko", "unknown command" },
        { "list --frobnicate", "unknown option --frobnicate" },
        { "list Brisko", "takes no product name" },
        { "info --force", "belong to the update command" },
        { "list --yes", "belong to the update command" },
        { "list --wait 3", "belong to the update command" },
        { "list --quiet", "belong to the update command" },
        { "update --json --quiet", "--json writes none" },
        { "update Brisko --wait", "needs a number" },
        { "update Brisko --wait soon", "whole number of seconds" },
        { "update Brisko --wait -1", "whole number of seconds" },
        { "update Brisko --wait 99999999999", "whole number of seconds" },
        { "update Brisko --wait=", "whole number of seconds" },
    };
    for (const auto& c : cases)
    {
        const auto i = Invocation::parse (words (c.line));
        EXPECT_TRUE (i.error.contains (c.reasonContains)) << "\"" << c.line << "\" gave \"" << i.error << "\"";
    }
}
} // namespace
