#pragma once
// What varnok-update prints about products: the attached ones (list) and the
// carried firmware (info), as text for a person and as JSON for a script.
//
// The JSON shape is stable; scripts rely on it:
//   list: { "products": [ { "name", "connection" ("wired" or "wireless"),
//           "mode" ("application", "bootloader" or "radio module"),
//           "version" (string, or null when the product reports none),
//           "carried", "verdict", and for a radio module "units":
//           [ { "number", "name", "build" (string or null), "status" } ] } ] }
//   info: { "products": [ { "name", "connection", "version",
//           "images": [ { "size", "sha256" } ] } ] }
// Versions are the texts the wizard's pages show: "1.1.0" wired, "1.16"
// wireless.
#include "ui/versions/VersionRules.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** One attached product. */
struct ProductReport
{
    struct Unit
    {
        int number = 0;
        juce::String name;
        juce::String build;   // the link date of the build it runs; empty when it told none
        juce::String status;
    };

    juce::String name;        // the catalogue name
    bool wireless = false;
    juce::String mode;
    juce::String version;     // empty when the product reports none
    juce::String carried;
    Verdict verdict = Verdict::upToDate;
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
juce::String listText (const std::vector<ProductReport>& products);
juce::String listJson (const std::vector<ProductReport>& products);
juce::String infoText (const std::vector<CarriedFirmware>& products);
juce::String infoJson (const std::vector<CarriedFirmware>& products);
} // namespace reports
