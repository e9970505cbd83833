#include "cli/Invocation.h"

#include "cli/ExitCode.h"

namespace
{
/** The longest wait that is taken: a day. */
constexpr int longestWaitSeconds = 24 * 60 * 60;

Invocation::Command commandNamed (const juce::String& word)
{
    if (word == "list")   return Invocation::Command::list;
    if (word == "update") return Invocation::Command::update;
    if (word == "info")   return Invocation::Command::info;
    return Invocation::Command::none;
}

bool readSeconds (const juce::String& text, int& seconds)
{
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

    const auto fail = [&invocation] (const juce::String& why)
    {
        if (invocation.error.isEmpty())
            invocation.error = why;
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& a = arguments[i];

        if (a == "--help" || a == "-h")        helpAsked = true;
        else if (a == "--version")             versionAsked = true;
        else if (a == "--demo")                invocation.demo = true;
        else if (a == "--verbose")             invocation.verbose = true;
        else if (a == "--json")                invocation.json = true;
        else if (a == "--force")               invocation.force = true;
        else if (a == "--yes" || a == "-y")    invocation.yes = true;
        else if (a == "--wait" || a.startsWith ("--wait="))
        {
            const bool joined = a.startsWith ("--wait=");
            waitGiven = true;
            if (! joined && i + 1 >= arguments.size())
            {
                fail ("--wait needs a number of seconds");
                continue;
            }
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

    if (helpAsked || versionAsked)
    {
        invocation.command = helpAsked ? Command::help : Command::version;
        invocation.error.clear();
        return invocation;
    }

    if (words.isEmpty())
    {
        fail ("no command given: list, update or info");
        return invocation;
    }

    invocation.command = commandNamed (words[0]);
    if (invocation.command == Command::none)
    {
        fail ("unknown command \"" + words[0] + "\": list, update or info");
        return invocation;
    }

    words.remove (0);
    if (invocation.command == Command::update)
        invocation.product = words.joinIntoString (" ");
    else if (! words.isEmpty())
        fail (words[0] + " is not understood here: " + juce::String (invocation.command == Command::list ? "list" : "info")
              + " takes no product name");

    if (invocation.command != Command::update && (invocation.force || invocation.yes || waitGiven))
        fail ("--force, --yes and --wait belong to the update command");
    if (invocation.command == Command::update && invocation.json)
        fail ("--json belongs to the list and info commands");

    return invocation;
}

juce::String Invocation::helpText()
{
    return juce::String()
        + "Usage: varnok-update [--demo] [--verbose] list [--json]\n"
        + "       varnok-update [--demo] [--verbose] update [PRODUCT] [--force] [--yes] [--wait SECONDS]\n"
        + "       varnok-update info [--json]\n"
        + "       varnok-update --help | --version\n"
        + "\n"
        + "Updates the firmware of Varnok's USB audio products with the firmware this\n"
        + "program carries: the wired QZ-3, Brisko and Camtrel XR, and the wireless\n"
        + "Skylet units through their radio module. No display is needed.\n"
        + "\n"
        + "Commands:\n"
        + "  list      every attached product: its mode, the version it runs, the\n"
        + "            version carried here and what the updater makes of it (up to\n"
        + "            date, update available, newer than carried, reinstall required);\n"
        + "            for a radio module also each unit it reports\n"
        + "  update    updates PRODUCT, or without one every attached product that\n"
        + "            needs it, one after the other; asks first on a terminal\n"
        + "  info      the carried firmware: product, version, size and SHA-256 of\n"
        + "            each image\n"
        + "\n"
        + "PRODUCT is a name as listed (QZ-3, Brisko, Varnok Camtrel XR, Skylet), in\n"
        + "any letter case; Camtrel XR also works.\n"
        + "\n"
        + "Options:\n"
        + "  --json          list, info: one JSON object with an array \"products\"\n"
        + "  --force         update: install whatever the versions say\n"
        + "  --yes, -y       update: do not ask before updating\n"
        + "  --wait SECONDS  update: wait this long for the product to appear\n"
        + "  --demo          work with virtual devices instead of attached ones\n"
        + "  --verbose       write the radio side's trace lines to standard error\n"
        + "  --help, -h      this text\n"
        + "  --version       the program's version\n"
        + "\n"
        + "Once a product's flash is being written, Ctrl-C does not stop the update:\n"
        + "the product must stay plugged in until it ends. Before that, Ctrl-C\n"
        + "cancels and the product keeps its firmware.\n"
        + "\n"
        + "Exit codes:\n"
        + "  " + juce::String (ExitCode::done) + "   done\n"
        + "  " + juce::String (ExitCode::failed) + "   failed or cancelled (the reason is on standard error)\n"
        + "  " + juce::String (ExitCode::nothingToDo) + "   nothing to do: already up to date\n"
        + "  " + juce::String (ExitCode::noProduct) + "   no matching product found\n"
        + "  " + juce::String (ExitCode::usage) + "  wrong usage\n";
}
