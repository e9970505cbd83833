#pragma once
// What varnok-update prints about products: the attached ones (list) and the
// carried firmware (info), as text for a person and as JSON for a script.
//
// The JSON is the schema in cli/varnok-update.schema.json, version 1 (the
// "schema" member of every object printed at the top). Scripts rely on it:
// a change that could break one gets a new version number. Versions are the
// texts the wizard's pages show: "1.1.0" wired, "1.16" wireless.
#include "ui/versions/VersionRules.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace reports
{
/** The version of the JSON schema printed. */
constexpr int schemaVersion = 1;
} // namespace reports

/** One attached product. */
struct ProductReport
{
    struct Unit
    {
        int number = 0;
        juce::String name;
        juce::String build;   // the link time of the build it runs (ISO 8601); empty when it told none
        juce::String status;
    };

    /** The radio module a wireless product is reached through. */
    struct RadioModule
    {
        juce::String serial;  // empty when it has none (or it could not be read)
        juce::String path;
        juce::String version;
    };

    juce::String name;        // the catalogue name
    /** The device on this machine: its serial where it has one of its own,
        else its interface path. */
    juce::String id;
    juce::String serial;
    juce::String path;
    bool wireless = false;
    juce::String mode;
    juce::String version;     // empty when the product reports none
    juce::String carried;
    Verdict verdict = Verdict::upToDate;
    std::optional<RadioModule> radioModule;
    std::vector<Unit> units;
};

/** The firmware one product is updated with. */
struct CarriedFirmware
{
    struct Image
    {
        std::size_t size = 0;
        juce::String sha256;
    };

    juce::String name;
    bool wireless = false;
    juce::String version;
    std::vector<Image> images;
};

namespace reports
{
/** The fixed word of a verdict in JSON: "up-to-date", "update-available",
    "newer-than-carried", "reinstall-required". */
juce::String verdictWord (Verdict verdict);

/** A wireless unit's link time (packed BCD: year within the century, month,
    day, hour, minute) in ISO 8601, "2023-06-01T12:00"; empty when one of
    its digits is not a decimal one. */
juce::String linkTimeIso (const std::array<std::uint8_t, 5>& bcd);

/** The device fields of a product (schema, id, name, serial, path,
    connection, mode, version, carried, verdict, verdict_text, radio_module,
    units) as a JSON object, for the listing and for update's events. */
juce::var productJson (const ProductReport& product);

juce::String listText (const std::vector<ProductReport>& products);
juce::String listJson (const std::vector<ProductReport>& products);
juce::String infoText (const std::vector<CarriedFirmware>& products);
juce::String infoJson (const std::vector<CarriedFirmware>& products);

/** A JSON value on one line, as update's events are written. */
juce::String oneLine (const juce::var& value);
} // namespace reports
