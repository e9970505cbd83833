/*
 * Turns the words behind the program's name into an Invocation and writes the text of --help.
 * Parsing first walks the arguments once, setting options as they come and collecting the rest as
 * words; then the first word picks the command, the others become its product or file, and last
 * the options are checked against the command. Problems go into the error field instead of being
 * printed, the first one found being kept. The help text is put together from fixed lines and from
 * parts computed out of the product catalogue, the demo failure cases and the exit codes.
 */
#include "cli/Invocation.h"

#include "cli/ExitCode.h"
#include "sim/DemoFailure.h"
#include "ui/catalogue/ProductCatalogue.h"

namespace
{
/** The longest wait that is taken: a day. */
constexpr int longestWaitSeconds = 24 * 60 * 60;

// The match is exact, letter case included, so "List" gives none, which parse() reports as an
// unknown command. Help and version are asked for by options and have no word here.
Invocation::Command commandNamed (const juce::String& word)
{
    if (word == "list")   return Invocation::Command::list;
    if (word == "update") return Invocation::Command::update;
    if (word == "info")   return Invocation::Command::info;
    if (word == "history") return Invocation::Command::history;
    if (word == "report") return Invocation::Command::report;
    return Invocation::Command::none;
}

/** A paragraph of the help text, its lines filled to at most 76 columns. */
juce::String paragraph (const juce::String& text)
{
    // Finished lines collect in one string while the current one grows in the other, without its
    // line break.
    juce::String lines, line;
    for (const auto& word : juce::StringArray::fromTokens (text, " ", ""))
    {
        // The 1 is the space before the word: a line of 70 takes a word of 5 (76) but not one of 6
        // (77). A word longer than 76 gets a line to itself, uncut; the test for an empty line
        // keeps a blank one from being written before it.
        if (line.isNotEmpty() && line.length() + 1 + word.length() > 76)
        {
            lines << line << "\n";
            line.clear();
        }
        line << (line.isEmpty() ? "" : " ") << word;
    }
    // The last line is still open when the loop ends. The text ends in a line break, so callers
    // add one more for an empty line.
    return lines + line + "\n";
}

/** The wired products the program carries firmware for, as a sentence names them. */
juce::String wiredNamesInWords (bool withMakersWord)
{
    juce::StringArray names;
    for (int i = 0; i < numChoosableProducts; ++i)
        names.add (withMakersWord ? productNameAt (i) : withoutMakersWord (productNameAt (i)));
    return namesInWords (names);
}

/** How PRODUCT may be typed: the names, and those that work without the maker's word. */
juce::String productNamesParagraph()
{
    // A name that withoutMakersWord() leaves as it is has no second form and would be listed
    // twice, so it stays out.
    juce::StringArray shortened;
    for (const auto& name : updatableProductNames())
        if (withoutMakersWord (name) != name)
            shortened.add (withoutMakersWord (name));

    // This ends in a semicolon because the clause on the short names, when there are any, goes on
    // from it.
    juce::String text ("PRODUCT is a name as listed (" + updatableProductNames().joinIntoString (", ")
                       + "), in any letter case;");
    if (! shortened.isEmpty())
        text << " " << namesInWords (shortened) << (shortened.size() == 1 ? " also works." : " also work.");
    return paragraph (text + " ID is what list shows in its ID column: the serial number of a product that has one"
                             " of its own, else the path of its interface. It tells two identical products apart.");
}

/** The names VARNOK_DEMO_FAIL takes, laid out for the help text. */
juce::String failureNames()
{
    // The case none is no failure to ask for and is left out; vanish also shows its second
    // spelling, 1.
    juce::StringArray names;
    for (const auto& c : demoFailureCases())
        if (c.failure != DemoFailure::none)
            names.add (juce::String (c.name) + (c.failure == DemoFailure::vanish ? " (or 1)" : ""));

    const juce::String indent ("                    ");
    juce::String text, line;
    for (int i = 0; i < names.size(); ++i)
    {
        // The comma is joined to its word before measuring, so it counts towards the width and
        // cannot slip to the next line. The last name gets none.
        const auto word = names[i] + (i + 1 < names.size() ? "," : "");
        // The limit of 78 covers the indent too, which is put in front only when a line is
        // finished.
        if (line.isNotEmpty() && indent.length() + line.length() + 1 + word.length() > 78)
        {
            text << indent << line << "\n";
            line.clear();
        }
        line << (line.isEmpty() ? "" : " ") << word;
    }
    return text + indent + line + "\n";
}

// Reads the value of --wait; false when it is not a whole number in range. A number above the
// limit has already been stored by then: 86401 returns false and leaves 86401 in seconds, so
// callers go by the result.
bool readSeconds (const juce::String& text, int& seconds)
{
    // Digits alone rule out signs, spaces and fractions. Nine digits at most (999999999) fit an
    // int, so the conversion cannot overflow before the range is compared.
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 9)
        return false;
    seconds = text.getIntValue();
    return seconds <= longestWaitSeconds;
}
} // namespace

Invocation Invocation::parse (const juce::StringArray& arguments)
{
    Invocation invocation;
    juce::StringArray words;
    bool helpAsked = false, versionAsked = false, waitGiven = false;

    // Later checks may call this freely: the first reason stays. For "lst --foo" that is the
    // unknown option, since the options are read before the command word is looked up.
    const auto fail = [&invocation] (const juce::String& why)
    {
        if (invocation.error.isEmpty())
            invocation.error = why;
    };

    // Options are taken before, between or after the words. An error does not end the loop, so
    // that a --help further on is still seen.
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& a = arguments[i];

        if (a == "--help" || a == "-h")        helpAsked = true;
        else if (a == "--version")             versionAsked = true;
        else if (a == "--demo")                invocation.demo = true;
        else if (a == "--verbose")             invocation.verbose = true;
        else if (a == "--json")                invocation.json = true;
        else if (a == "--force")               invocation.force = true;
        else if (a == "--ignore-power")        invocation.ignorePower = true;
        else if (a == "--yes" || a == "-y")    invocation.yes = true;
        else if (a == "--quiet" || a == "-q")  invocation.quiet = true;
        else if (a == "--wait" || a.startsWith ("--wait="))
        {
            // Both "--wait 5" and "--wait=5" are taken.
            const bool joined = a.startsWith ("--wait=");
            waitGiven = true;
            if (! joined && i + 1 >= arguments.size())
            {
                fail ("--wait needs a number of seconds");
                continue;
            }
            // The separate form steps the index past its value, whatever that looks like: in
            // "--wait --yes" the second word is the value, is refused, and does not count as
            // --yes. "--wait=" gives an empty value, refused as well.
            const auto value = joined ? a.fromFirstOccurrenceOf ("=", false, false) : arguments[++i];
            if (! readSeconds (value, invocation.waitSeconds))
                fail ("--wait takes a whole number of seconds from 0 to " + juce::String (longestWaitSeconds)
                      + ", not \"" + value + "\"");
        }
        else if (a.startsWith ("-") && a != "-")
            fail ("unknown option " + a);
        else
            words.add (a);
    }

    // Asking for help or the version beats everything else on the line, errors included, and help
    // beats version. Without clearing the error, "--foo --help" would count as wrong usage.
    if (helpAsked || versionAsked)
    {
        invocation.command = helpAsked ? Command::help : Command::version;
        invocation.error.clear();
        return invocation;
    }

    if (words.isEmpty())
    {
        fail ("no command given: list, update, info, history or report");
        return invocation;
    }

    invocation.command = commandNamed (words[0]);
    if (invocation.command == Command::none)
    {
        fail ("unknown command \"" + words[0] + "\": list, update, info, history or report");
        return invocation;
    }

    // Copied before the word is removed, because the message about surplus words below still names
    // the command.
    const auto commandWord = words[0];
    words.remove (0);
    // Joining lets a name of several words be typed without quotes: update Camtrel XR gives
    // "Camtrel XR". For report without a file, words[0] is past the end, which juce::StringArray
    // answers with an empty string: the default name.
    if (invocation.command == Command::update)
        invocation.product = words.joinIntoString (" ");
    else if (invocation.command == Command::report && words.size() <= 1)
        invocation.reportFile = words[0];
    else if (invocation.command == Command::report)
        fail (words[1] + " is not understood here: report takes one file name");
    else if (! words.isEmpty())
        fail (words[0] + " is not understood here: " + commandWord + " takes no product name");

    if (invocation.command == Command::report && invocation.json)
        fail ("--json belongs to the list, info, history and update commands");

    // The wait is judged by whether it was given, not by its seconds: "list --wait 0" leaves the
    // default value and is still refused.
    if (invocation.command != Command::update && (invocation.force || invocation.yes || waitGiven || invocation.quiet))
        fail ("--force, --yes, --wait and --quiet belong to the update command");
    if (invocation.command != Command::update && invocation.ignorePower)
        fail ("--ignore-power belongs to the update command");
    // With another command than update, the check on --quiet above has already set the error, so
    // this message appears for update alone.
    if (invocation.json && invocation.quiet)
        fail ("--quiet is for the text a person reads; --json writes none");

    // The command and the options read so far stay set beside an error, so the caller has to look
    // at error before acting on them.
    return invocation;
}

// An option added to parse() needs its lines here by hand, in the synopsis and in the list of
// options.
juce::String Invocation::helpText()
{
    // The empty juce::String makes each + a string concatenation; two literals cannot be added.
    // The fixed lines carry their own breaks and are not refilled. The exit code numbers are
    // inserted between fixed spaces, so a code with more or fewer digits shifts its line.
    return juce::String()
        + "Usage: varnok-update [--demo] [--verbose] list [--json]\n"
        + "       varnok-update [--demo] [--verbose] update [PRODUCT | ID] [--force] [--yes]\n"
        + "                     [--wait SECONDS] [--ignore-power] [--json | --quiet]\n"
        + "       varnok-update info [--json]\n"
        + "       varnok-update history [--json]\n"
        + "       varnok-update [--demo] report [FILE]\n"
        + "       varnok-update --help | --version\n"
        + "\n"
        + paragraph ("Updates the firmware of Varnok's USB audio products with the firmware this program carries: the wired "
                     + wiredNamesInWords (false) + ", and the wireless " + wirelessProductName()
                     + " units through their radio module. No display is needed.")
        + "\n"
        + "Commands:\n"
        + "  list      every attached product: its id, its mode, the version it runs,\n"
        + "            the version carried here and what the updater makes of it (up\n"
        + "            to date, update available, newer than carried, reinstall\n"
        + "            required); for a radio module also each unit it reports\n"
        + "  update    updates PRODUCT (every attached one of that name), the one\n"
        + "            product with that ID, or without either every attached product\n"
        + "            that needs it, one after the other; asks first on a terminal,\n"
        + "            and without one refuses unless --yes is given\n"
        + "  info      the carried firmware: product, version, size and SHA-256 of\n"
        + "            each image\n"
        + "  history   the updates this computer has made with the window or with\n"
        + "            varnok-update, newest first: when, which product, the versions\n"
        + "            before, carried and read back, how it ended and why\n"
        + "  report    writes a report for support to FILE (by default\n"
        + "            varnok-report-DATE.txt in the current folder): the program and\n"
        + "            the system, the attached products, the carried firmware, the\n"
        + "            last 20 updates and the end of the last trace; no user names,\n"
        + "            no home folder, no environment\n"
        + "\n"
        + productNamesParagraph()
        + "\n"
        + "Options:\n"
        + "  --json          list, info, history: one JSON document (schema 1, see\n"
        + "                  the manual page); update: one JSON object per line for\n"
        + "                  each event, ending with a summary, and no text on\n"
        + "                  standard output\n"
        + "  --quiet, -q     update: only errors and the final line\n"
        + "  --force         update: install whatever the versions say\n"
        + "  --yes, -y       update: do not ask before updating\n"
        + "  --wait SECONDS  update: wait this long for the product to appear, and for\n"
        + "                  another program that updates a Varnok product to finish\n"
        + "  --ignore-power  update: start even when the computer runs on a battery\n"
        + "                  charged below 10 %\n"
        + "  --demo          work with virtual devices instead of attached ones\n"
        + "  --verbose       write the radio side's trace lines to standard error\n"
        + "  --help, -h      this text\n"
        + "  --version       the program's version\n"
        + "\n"
        + "Once a product's flash is being written, Ctrl-C does not stop the update:\n"
        + "a wired product must stay plugged in until it ends, and for a Skylet the\n"
        + "radio module must stay plugged in and the unit switched on and near.\n"
        + "Before that, Ctrl-C (or SIGTERM, or SIGHUP) cancels and the product keeps\n"
        + "its firmware. An output that cannot be written to stops the run the same\n"
        + "way.\n"
        + "\n"
        + "While it updates, sleep, shutdown and the idle action are held off, and no\n"
        + "other program of ours on this computer talks to a Varnok product. On a\n"
        + "battery charged below 10 % no update starts, unless --ignore-power is given.\n"
        + "\n"
        + "Environment:\n"
        + "  VARNOK_DEMO_FAIL  with --demo, the first update of each virtual device\n"
        + "                    fails as named, as in the window's demo:\n"
        + failureNames()
        + "\n"
        + "Exit codes:\n"
        + "  " + juce::String (ExitCode::done) + "   done\n"
        + "  " + juce::String (ExitCode::failed) + "   failed or cancelled, or an output could not be written (the\n"
        + "      reason is on standard error)\n"
        + "  " + juce::String (ExitCode::nothingToDo) + "   nothing to do: already up to date\n"
        + "  " + juce::String (ExitCode::noProduct) + "   no matching product found\n"
        + "  " + juce::String (ExitCode::usage) + "  wrong usage, or update without --yes where nobody can answer\n";
}
