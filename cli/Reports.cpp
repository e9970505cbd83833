/*
 * Turns product reports and carried firmware into what the program prints, as a table for people
 * or JSON for scripts. Both tables go through one column layout, and both JSON listings through
 * one wrapper that adds the schema number. A value that is not known becomes a placeholder word in
 * the table and null in JSON. The functions only build strings; writing them is left to the
 * caller.
 */
#include "cli/Reports.h"

namespace reports
{
namespace
{
// Null lets a script tell a value that is not known from a real text.
juce::var orNull (const juce::String& text)
{
    return text.isEmpty() ? juce::var() : juce::var (text);
}

juce::String document (juce::Array<juce::var> products)
{
    // The var made from this object below counts its references and deletes it, so it needs no
    // delete. The same holds for the other DynamicObjects here.
    auto* root = new juce::DynamicObject();
    root->setProperty ("schema", schemaVersion);
    root->setProperty ("products", products);
    return juce::JSON::toString (juce::var (root)) + "\n";
}

/** Lays out rows in columns two spaces apart; the last column is not padded. */
juce::String columns (const std::vector<juce::StringArray>& rows)
{
    // The widths are measured over all rows first, as a later row may hold the longest cell. The
    // list grows as needed, so rows may differ in length.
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

// Reads one byte as two decimal digits: 0x25 gives 25, while 0x1A gives -1 because A is no decimal
// digit.
int bcdValue (std::uint8_t byte)
{
    const int high = byte >> 4, low = byte & 0x0F;
    return high > 9 || low > 9 ? -1 : high * 10 + low;
}
} // namespace

// Scripts read these words in the JSON, so changing one changes the output they depend on. The
// return behind the switch covers a value outside the enumeration.
juce::String verdictWord (Verdict verdict)
{
    switch (verdict)
    {
        case Verdict::upToDate:          return "up-to-date";
        case Verdict::updateAvailable:   return "update-available";
        case Verdict::newerThanCarried:  return "newer-than-carried";
        case Verdict::reinstallRequired: return "reinstall-required";
    }
    return "up-to-date";
}

// The bytes are year, month, day, hour and minute: 24 03 07 09 05 in hex gives "2024-03-07T09:05".
// A byte that is not decimal or a field out of range gives an empty string, never a partial time.
juce::String linkTimeIso (const std::array<std::uint8_t, 5>& bcd)
{
    int values[5];
    for (int i = 0; i < 5; ++i)
        if ((values[i] = bcdValue (bcd[i])) < 0)
            return {};

    const int year = 2000 + values[0], month = values[1], day = values[2], hour = values[3], minute = values[4];
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59)
        return {};

    return juce::String (year) + "-" + juce::String (month).paddedLeft ('0', 2) + "-"
           + juce::String (day).paddedLeft ('0', 2) + "T" + juce::String (hour).paddedLeft ('0', 2) + ":"
           + juce::String (minute).paddedLeft ('0', 2);
}

// Each key is written for every product, so a script need not test whether one exists: without a
// radio module its key is null, and without units the array is empty.
juce::var productJson (const ProductReport& p)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("id", p.id);
    o->setProperty ("name", p.name);
    o->setProperty ("serial", orNull (p.serial));
    o->setProperty ("path", p.path);
    o->setProperty ("connection", p.wireless ? "wireless" : "wired");
    o->setProperty ("mode", p.mode);
    o->setProperty ("version", orNull (p.version));
    o->setProperty ("carried", p.carried);
    o->setProperty ("verdict", verdictWord (p.verdict));
    o->setProperty ("verdict_text", versionrules::text (p.verdict));

    if (p.radioModule.has_value())
    {
        auto* module = new juce::DynamicObject();
        module->setProperty ("serial", orNull (p.radioModule->serial));
        module->setProperty ("path", p.radioModule->path);
        module->setProperty ("version", orNull (p.radioModule->version));
        o->setProperty ("radio_module", juce::var (module));
    }
    else
    {
        o->setProperty ("radio_module", juce::var());
    }

    juce::Array<juce::var> units;
    for (const auto& u : p.units)
    {
        auto* unit = new juce::DynamicObject();
        unit->setProperty ("number", u.number);
        unit->setProperty ("name", orNull (u.name));
        unit->setProperty ("build", orNull (u.build));
        unit->setProperty ("status", u.status);
        units.add (juce::var (unit));
    }
    o->setProperty ("units", units);
    return juce::var (o);
}

juce::String listText (const std::vector<ProductReport>& products)
{
    // The id column tells two products of one name apart; it is the word
    // "update" takes for one of them.
    std::vector<juce::StringArray> rows { { "PRODUCT", "ID", "MODE", "RUNNING", "CARRIED", "VERDICT" } };
    for (const auto& p : products)
        rows.push_back ({ p.name, p.id.isNotEmpty() ? p.id : juce::String ("-"), p.mode,
                          p.version.isNotEmpty() ? p.version : juce::String ("none"), p.carried,
                          versionrules::text (p.verdict) });

    auto text = columns (rows);
    // The unit lines follow the whole table and so repeat the product's name. They stay out of the
    // column layout, where their long text would widen the columns.
    for (const auto& p : products)
        for (const auto& u : p.units)
            text += "  " + p.name + " unit " + juce::String (u.number) + (u.name.isNotEmpty() ? " (" + u.name + ")" : "")
                    + ": " + (u.build.isNotEmpty() ? "build " + u.build.replace ("T", " ") : juce::String ("no build told"))
                    + ", " + u.status + "\n";
    return text;
}

juce::String listJson (const std::vector<ProductReport>& products)
{
    juce::Array<juce::var> list;
    for (const auto& p : products)
        list.add (productJson (p));
    return document (list);
}

// Writes one row per image, so a product with two images appears twice. One without images has no
// row here, though infoJson still lists it with an empty array.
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
    return document (list);
}

// The true keeps the object on a single line, and line breaks inside its texts are escaped, so a
// reader can split the event stream at each newline.
juce::String oneLine (const juce::var& value)
{
    return juce::JSON::toString (value, true) + "\n";
}
} // namespace reports
