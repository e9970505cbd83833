#pragma once
// What varnok-update was asked to do, read from its command line, and the
// help text that describes every way of asking.
#include <juce_core/juce_core.h>

struct Invocation
{
    enum class Command
    {
        none,
        list,
        update,
        info,
        history,
        report,
        help,
        version
    };

    Command command = Command::none;
    /** update: the product as typed (several words are joined by spaces):
        a name, or the id of one attached product (as list shows it); empty
        means every attached product that needs it. */
    juce::String product;
    /** report: the file to write; empty for the default name. */
    juce::String reportFile;
    /** list, info, history: one JSON document; update: one JSON event per line. */
    bool json = false;
    /** update: only errors and the final line. */
    bool quiet = false;
    bool force = false;
    bool yes = false;
    /** update: how long to wait for the product to appear, and for another
        program of ours to finish its update. */
    int waitSeconds = 0;
    /** update: start even on a battery too low for an update. */
    bool ignorePower = false;
    bool demo = false;
    /** The radio side's trace lines go to standard error. */
    bool verbose = false;

    /** Why the command line is wrong, in one line; empty when it is right. */
    juce::String error;

    /** Reads the arguments behind the program's name. */
    static Invocation parse (const juce::StringArray& arguments);

    /** The text of --help: synopsis, commands, options and exit codes. */
    static juce::String helpText();
};
