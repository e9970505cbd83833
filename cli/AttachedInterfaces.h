#pragma once
// The interfaces of the maker's products that are attached now, each with
// what tells it apart from an identical product beside it: its serial
// number where it has one, else its interface path. The device paths look
// for a product by its kind only; these let varnok-update list two alike
// and update the one that was asked for.
#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <vector>

struct AttachedInterface
{
    juce::String product;     // the catalogue name
    std::string path;
    /** Empty when the device has none, or it could not be read (an
        interface that another program holds for itself). */
    juce::String serial;
    bool inBootloader = false;
    bool radioModule = false;
};

/** The serials read so far in one run, by path: an interface that the
    radio side holds for itself once it has started cannot be opened again
    to ask, and a path stays with its device while that is attached. */
using SerialsRead = std::map<std::string, juce::String>;

/** Every attached interface of a wired product (in either mode) or of a
    radio module, in the order the system lists them. With serialsRead, a
    serial that cannot be read now is taken from there, and each that can
    is kept there. */
std::vector<AttachedInterface> attachedInterfaces (SerialsRead* serialsRead = nullptr);

/** The identifier of one of them: its serial, unless it has none or another
    attached interface has the same one; else its path. */
juce::String identityOf (const AttachedInterface& interface, const std::vector<AttachedInterface>& all);

/** The attached interfaces of one product. */
std::vector<AttachedInterface> interfacesOf (const juce::String& product, const std::vector<AttachedInterface>& all);

/** The paths of every attached interface of the product except the one
    that is the same device as target (the same serial where it has one of
    its own, else the same path): what a device path must leave alone to
    reach only the target. False when the target is not attached. */
bool othersThan (const AttachedInterface& target, const std::vector<AttachedInterface>& all,
                 std::vector<std::string>& paths);
