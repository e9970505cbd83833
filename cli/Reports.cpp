#include "cli/Reports.h"

namespace reports
{
namespace
{
juce::var orNull (const juce::String& text)
{
    return text.isEmpty() ? juce::var() : juce::var (text);
}

juce::String json (juce::Array<juce::var> products)
{
    auto* root = new juce::DynamicObject();
    root->setProperty ("products", products);
    return juce::JSON::toString (juce::var (root)) + "\n";
}

/** Lays out rows in columns two spaces apart; the last column is not padded. */
juce::String columns (const std::vector<juce::StringArray>& rows)
{
    std::vector<int> widths;
    for (const auto& row : rows)
        for (int c = 0; c < row.size(); ++c)
        {
            if ((int) widths.size() <= c)
                widths.push_back (0);
            widths[(size_t) c] = juce::jmax (widths[(size_t) c], row[c].length());
        }

    juce::String text;
    for (const auto& row : rows)
    {
        juce::String line;
        for (int c = 0; c < row.size(); ++c)
            line += c + 1 < row.size() ? row[c].paddedRight (' ', widths[(size_t) c] + 2) : row[c];
        text += line.trimEnd() + "\n";
    }
    return text;
}
} // namespace

juce::String listText (const std::vector<ProductReport>& products)
{
    std::vector<juce::StringArray> rows { { "PRODUCT", "MODE", "RUNNING", "CARRIED", "VERDICT" } };
    for (const auto& p : products)
        rows.push_back ({ p.name, p.mode, p.version.isNotEmpty() ? p.version : juce::String ("none"), p.carried,
                          versionrules::text (p.verdict) });

    auto text = columns (rows);
    for (const auto& p : products)
        for (const auto& u : p.units)
            text += "  " + p.name + " unit " + juce::String (u.number) + (u.name.isNotEmpty() ? " (" + u.name + ")" : "")
                    + ": " + (u.build.isNotEmpty() ? "build " + u.build : juce::String ("no build told")) + ", "
                    + u.status + "\n";
    return text;
}

juce::String listJson (const std::vector<ProductReport>& products)
{
    juce::Array<juce::var> list;
    for (const auto& p : products)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("name", p.name);
        o->setProperty ("connection", p.wireless ? "wireless" : "wired");
        o->setProperty ("mode", p.mode);
        o->setProperty ("version", orNull (p.version));
        o->setProperty ("carried", p.carried);
        o->setProperty ("verdict", versionrules::text (p.verdict));

        if (p.wireless)
        {
            juce::Array<juce::var> units;
            for (const auto& u : p.units)
            {
                auto* unit = new juce::DynamicObject();
                unit->setProperty ("number", u.number);
                unit->setProperty ("name", u.name);
                unit->setProperty ("build", orNull (u.build));
                unit->setProperty ("status", u.status);
                units.add (juce::var (unit));
            }
            o->setProperty ("units", units);
        }
        list.add (juce::var (o));
    }
    return json (list);
}

juce::String infoText (const std::vector<CarriedFirmware>& products)
{
    std::vector<juce::StringArray> rows { { "PRODUCT", "VERSION", "SIZE", "SHA-256" } };
    for (const auto& p : products)
        for (const auto& image : p.images)
            rows.push_back ({ p.name, p.version, juce::String ((juce::int64) image.size), image.sha256 });
    return columns (rows);
}

juce::String infoJson (const std::vector<CarriedFirmware>& products)
{
    juce::Array<juce::var> list;
    for (const auto& p : products)
    {
        auto* o = new juce::DynamicObject();
        o->setProperty ("name", p.name);
        o->setProperty ("connection", p.wireless ? "wireless" : "wired");
        o->setProperty ("version", p.version);
        juce::Array<juce::var> images;
        for (const auto& image : p.images)
        {
            auto* i = new juce::DynamicObject();
            i->setProperty ("size", (juce::int64) image.size);
            i->setProperty ("sha256", image.sha256);
            images.add (juce::var (i));
        }
        o->setProperty ("images", images);
        list.add (juce::var (o));
    }
    return json (list);
}
} // namespace reports
