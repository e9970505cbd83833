// The JSON of varnok-update against its published schema: what list and info
// print in every shape a product can take, each line of update --json, and
// the schema's fields named where a script writer reads about them.
#include "CliTestSupport.h"
#include "SchemaCheck.h"

#include "cli/ExitCode.h"

using namespace clitest;

namespace
{
// Runs the command line on a rig of plugged products, parses what it printed and hands the value
// to a checker built from the schema, which answers with a list of misfits: an empty list means
// that the value fits. A definition name such as "list", "info" or "event" narrows the check to
// that part; without one the schema as a whole is applied. Where a rig is run again, its console
// output is cleared first, so that the parser sees one document. The last test takes field names
// from the same schema and searches the documentation for them.
juce::String misfitsOf (const juce::StringArray& misfits) { return misfits.joinIntoString ("\n"); }

/** A copy of a JSON value, so that a test can spoil it. */
juce::var copyOf (const juce::var& value) { return juce::JSON::parse (juce::JSON::toString (value, true)); }

// The listing is used twice: as printed it must fit, and then spoiled copies of it must not. The
// second half shows that an empty misfit list means more than a checker that accepts everything.
TEST (JsonSchema, ListInEveryShapeAndInfoFitTheSchema)
{
    const auto checker = schemacheck::Checker::ofCommandLine();
    ASSERT_TRUE (checker.schema().isObject()) << "cli/varnok-update.schema.json is no JSON object";

    CliRig rig;
    // Nothing attached: an empty array, still a document of the schema.
    EXPECT_EQ (rig.run (args ("list --json")), ExitCode::noProduct);
    EXPECT_TRUE (checker.check (rig.json(), "list").isEmpty()) << misfitsOf (checker.check (rig.json(), "list"));

    // The spoiled cases below reach into the listing by position, products 0 and 3, and the count
    // of 4 is asserted, so adding or reordering products here can change what those cases spoil.
    rig.plugWired ("Brisko", 0x0109);
    rig.plugWired ("Brisko", 0x0105, true);                     // the same kind, in its bootloader
    rig.plugWired ("Varnok Camtrel XR", CliRig::carriedWord ("Varnok Camtrel XR"));
    rig.plugSkylet (0x115, 1);

    rig.console.output.clear();
    ASSERT_EQ (rig.run (args ("list --json")), ExitCode::done) << rig.console.errors;
    const auto listing = rig.json();
    EXPECT_EQ (listing["products"].size(), 4) << rig.console.output;
    EXPECT_TRUE (checker.check (listing, "list").isEmpty()) << misfitsOf (checker.check (listing, "list"))
                                                             << "\n" << rig.console.output;
    EXPECT_TRUE (checker.check (listing).isEmpty()) << "the schema as a whole takes it";

    rig.console.output.clear();
    ASSERT_EQ (rig.run (args ("info --json")), ExitCode::done);
    EXPECT_TRUE (checker.check (rig.json(), "info").isEmpty()) << misfitsOf (checker.check (rig.json(), "info"));
    EXPECT_TRUE (checker.check (rig.json()).isEmpty());

    // The check finds what a script would trip over.
    const struct
    {
        const char* what;
        // Changes the value in place: a juce::var refers to its object, so getDynamicObject()
        // reaches into the tree that was passed in.
        std::function<void (juce::var&)> spoil;
    } spoiled[] {
        { "no schema number", [] (juce::var& l) { l.getDynamicObject()->removeProperty ("schema"); } },
        { "another schema number", [] (juce::var& l) { l.getDynamicObject()->setProperty ("schema", 2); } },
        { "a verdict in prose", [] (juce::var& l) { l["products"][0].getDynamicObject()->setProperty ("verdict", "update available"); } },
        { "no units", [] (juce::var& l) { l["products"][0].getDynamicObject()->removeProperty ("units"); } },
        { "a field of its own", [] (juce::var& l) { l["products"][0].getDynamicObject()->setProperty ("colour", "red"); } },
        { "an empty id", [] (juce::var& l) { l["products"][0].getDynamicObject()->setProperty ("id", ""); } },
        { "a build time in its own format",
          [] (juce::var& l) { l["products"][3]["units"][0].getDynamicObject()->setProperty ("build", "20230601 12:00"); } },
    };
    for (const auto& s : spoiled)
    {
        // Assigning a juce::var would share the objects inside it, and the damage of one case
        // would still be there in the next. The round trip through text gives each case a tree of
        // its own.
        auto copy = copyOf (listing);
        s.spoil (copy);
        EXPECT_FALSE (checker.check (copy, "list").isEmpty()) << s.what;
    }
}

TEST (JsonSchema, EveryLineOfUpdateJsonFitsTheSchema)
{
    const auto checker = schemacheck::Checker::ofCommandLine();
    const struct
    {
        const char* what;
        std::function<void (CliRig&)> setUp;
        const char* line;
        // Compared twice: with what the run returns and with the "exit" field of its last line.
        int exitCode;
    } cases[] {
        { "one updated, one up to date",
          [] (CliRig& r)
          {
              r.plugWired ("Brisko", 0x0109);
              r.plugWired ("QZ-3", CliRig::carriedWord ("QZ-3"));
          },
          "update --json --yes", ExitCode::done },
        { "a failure", [] (CliRig& r) { r.plugWired ("Brisko", 0x0109)->refuseEraseOf (2); },
          "update Brisko --json --yes", ExitCode::failed },
        { "a wireless update", [] (CliRig& r) { r.plugSkylet (0x115); }, "update Skylet --json --yes", ExitCode::done },
        { "nothing attached", [] (CliRig&) {}, "update --json --yes", ExitCode::noProduct },
        { "nobody to ask", [] (CliRig& r) { r.plugWired ("Brisko", 0x0109); }, "update --json", ExitCode::usage },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CliRig rig;
        c.setUp (rig);
        EXPECT_EQ (rig.run (args (c.line)), c.exitCode) << rig.console.errors;

        // Without trimEnd the closing newline would give an empty last entry, which is no event
        // and would stand where the summary is looked for.
        const auto lines = juce::StringArray::fromLines (rig.console.output.trimEnd());
        ASSERT_FALSE (lines.isEmpty());
        for (const auto& line : lines)
        {
            const auto event = juce::JSON::parse (line);
            EXPECT_TRUE (checker.check (event, "event").isEmpty())
                << line << "\n" << misfitsOf (checker.check (event, "event"));
        }
        // The summary comes last even when nothing was updated, as with no product attached, so a
        // script can read the result from the final line alone.
        EXPECT_EQ (juce::JSON::parse (lines[lines.size() - 1])["event"].toString(), "summary");
        EXPECT_EQ ((int) juce::JSON::parse (lines[lines.size() - 1])["exit"], c.exitCode);
    }
}

// A field added to one of the definitions listed here fails this test until both texts name it. A
// new definition is covered only once its name is added to the list.
TEST (JsonSchema, TheReadmeAndTheManualPageNameEveryField)
{
    const auto checker = schemacheck::Checker::ofCommandLine();
    const juce::File source (VARNOK_SOURCE_DIR);
    // Keeps the text between this heading and the next one of the same level; a "### " heading
    // does not end it. If the heading is renamed the result is empty, which the assertion below
    // catches.
    const auto readme = source.getChildFile ("README.md").loadFileAsString()
                            .fromFirstOccurrenceOf ("## The command line: varnok-update", false, false)
                            .upToFirstOccurrenceOf ("\n## ", false, false);
    const auto manual = source.getChildFile ("packaging/varnok-update.1").loadFileAsString().replace ("\\-", "-");
    ASSERT_TRUE (readme.isNotEmpty());

    juce::StringArray fields;
    const auto defs = checker.schema()["$defs"];
    for (const auto* def : { "product", "radio_module", "unit", "chosen", "phase", "progress", "notice", "outcome",
                             "summary", "history", "historyRecord" })
        if (auto* properties = defs[def]["properties"].getDynamicObject())
            for (const auto& p : properties->getProperties())
                fields.addIfNotAlreadyThere (p.name.toString());
    // A definition that is missing or has no properties is passed over silently above, so this
    // floor keeps the loops below from succeeding on next to nothing.
    ASSERT_GE (fields.size(), 20);

    for (const auto& field : fields)
    {
        // The readme must show the name in quotes or as code, since a bare word such as name would
        // turn up in ordinary prose. The manual page is searched for the plain name.
        EXPECT_TRUE (readme.contains ("\"" + field + "\"") || readme.contains ("`" + field + "`"))
            << field << " is not named in the README's command-line section";
        EXPECT_TRUE (manual.contains (field)) << field << " is not named in the manual page";
    }
    // These are values, not property names, so the sweep above does not collect them.
    for (const auto& word : { "up-to-date", "update-available", "newer-than-carried", "reinstall-required" })
    {
        EXPECT_TRUE (readme.contains (word)) << word;
        EXPECT_TRUE (manual.contains (word)) << word;
    }
}
} // namespace
