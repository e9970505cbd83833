/*
 * Walks a JSON value and a schema side by side and gathers what disagrees as lines of text, each
 * led by a path such as $.products[0].name. A Checker holds the parsed root schema; check() starts
 * at the path $ with either the root or one of its definitions. From there checkAgainst() calls
 * itself for references, alternatives, array items and object members. One list is handed down
 * through these calls, so a single run can report several misfits; oneOf alone gives each
 * alternative a list of its own.
 */
#pragma once
// A check of JSON against the part of JSON Schema that the command line's
// schema file (cli/varnok-update.schema.json) is written in: type, const,
// enum, required, properties, additionalProperties (false only), items,
// oneOf, $ref into $defs, minimum, maximum, minLength, pattern. A keyword
// outside that part is reported as a misfit of the schema itself, so that
// the file can never promise what nothing checks.
#include <juce_core/juce_core.h>

#include <regex>

namespace schemacheck
{
// Keeps no state between checks: each check() fills and returns a fresh list, so one Checker can
// serve many values.
class Checker
{
public:
    /** The schema file of the command line, from the source tree. */
    static Checker ofCommandLine()
    {
        // If the file cannot be read or parsed, root is no object, and check() then reports a
        // misfit instead of letting values through.
        return Checker (juce::JSON::parse (juce::File (VARNOK_SOURCE_DIR)
                                               .getChildFile ("cli/varnok-update.schema.json")
                                               .loadFileAsString()));
    }

    explicit Checker (juce::var rootToUse) : root (std::move (rootToUse)) {}

    const juce::var& schema() const { return root; }

    /** One line per misfit of value against the whole schema; empty when it fits. */
    juce::StringArray check (const juce::var& value) const
    {
        juce::StringArray misfits;
        if (! root.isObject())
            misfits.add ("the schema is no JSON object");
        else
            checkAgainst (value, root, "$", misfits);
        return misfits;
    }

    /** The same against one definition of $defs. */
    juce::StringArray check (const juce::var& value, const juce::String& definition) const
    {
        juce::StringArray misfits;
        // Indexing a var that lacks the property gives a void var, so a missing $defs and a
        // missing definition both end in the message below.
        const auto def = root["$defs"][juce::Identifier (definition)];
        if (! def.isObject())
            misfits.add ("no definition " + definition);
        else
            checkAgainst (value, def, "$", misfits);
        return misfits;
    }

private:
    // Names the type as JSON Schema does. JUCE parses JSON null to a void var, and whole numbers
    // to int or int64, which both count as integer here.
    static juce::String typeOf (const juce::var& v)
    {
        if (v.isVoid() || v.isUndefined())
            return "null";
        if (v.isBool())
            return "boolean";
        if (v.isInt() || v.isInt64())
            return "integer";
        if (v.isDouble())
            return "number";
        if (v.isString())
            return "string";
        if (v.isArray())
            return "array";
        if (v.isObject())
            return "object";
        return "unknown";
    }

    // Compares by JSON type first, because var's own comparison may convert between types. Only
    // integer and number mix: 1 equals 1.0, but neither "1" nor true equals 1. Arrays and objects
    // are compared as their one-line JSON text.
    static bool same (const juce::var& a, const juce::var& b)
    {
        const auto ta = typeOf (a), tb = typeOf (b);
        const bool numbers = (ta == "integer" || ta == "number") && (tb == "integer" || tb == "number");
        if (numbers)
            return (double) a == (double) b;
        if (ta != tb)
            return false;
        if (ta == "null")
            return true;
        if (ta == "string")
            return a.toString() == b.toString();
        if (ta == "boolean")
            return (bool) a == (bool) b;
        return juce::JSON::toString (a, true) == juce::JSON::toString (b, true);
    }

    static bool hasType (const juce::var& v, const juce::String& type)
    {
        const auto t = typeOf (v);
        // An integer also fits where a number is asked for, but not the other way round: 2.0 is
        // held as a double and does not fit integer.
        return t == type || (type == "number" && t == "integer");
    }

    // Adds the misfits of value against this one schema node to the list and leaves earlier
    // entries alone. The path in where names the place in the value, not in the schema.
    void checkAgainst (const juce::var& value, const juce::var& schema, const juce::String& where,
                       juce::StringArray& misfits) const
    {
        // A keyword handled below must also stand in this list, or its use is reported as unknown.
        // The first four and $defs are accepted without being checked here.
        static const juce::StringArray understood { "$schema", "$id", "title", "description", "$defs", "$ref",
                                                    "type", "const", "enum", "required", "properties",
                                                    "additionalProperties", "items", "oneOf", "minimum",
                                                    "maximum", "minLength", "pattern" };
        auto* keywords = schema.getDynamicObject();
        if (keywords == nullptr)
        {
            misfits.add (where + ": the schema here is no object");
            return;
        }
        for (const auto& k : keywords->getProperties())
            if (! understood.contains (k.name.toString()))
                misfits.add (where + ": the schema uses " + k.name.toString() + ", which this check does not know");

        if (schema.hasProperty ("additionalProperties") && ! (schema["additionalProperties"].isBool()
                                                              && ! (bool) schema["additionalProperties"]))
            misfits.add (where + ": additionalProperties is understood only as false");

        if (schema.hasProperty ("$ref"))
        {
            // "#/$defs/product" gives "product", always looked up in the root however deep the
            // reference stands. The path stays the same because the definition describes the same
            // value, and keywords beside $ref still apply afterwards.
            const auto ref = schema["$ref"].toString();
            const auto target = root["$defs"][juce::Identifier (ref.fromFirstOccurrenceOf ("#/$defs/", false, false))];
            if (! ref.startsWith ("#/$defs/") || ! target.isObject())
                misfits.add (where + ": no definition " + ref);
            else
                checkAgainst (value, target, where, misfits);
        }

        if (schema.hasProperty ("type"))
        {
            const auto type = schema["type"];
            bool fits = false;
            // A list of types fits if one of them does: ["string", "null"] takes both a text and
            // null.
            if (type.isArray())
                for (const auto& t : *type.getArray())
                    fits = fits || hasType (value, t.toString());
            else
                fits = hasType (value, type.toString());
            if (! fits)
            {
                misfits.add (where + ": " + typeOf (value) + " where " + juce::JSON::toString (type, true) + " belongs");
                // With the wrong type the remaining keywords would only add follow-on misfits, so
                // the type is reported alone.
                return;
            }
        }

        if (schema.hasProperty ("const") && ! same (value, schema["const"]))
            misfits.add (where + ": " + juce::JSON::toString (value, true) + " is not "
                         + juce::JSON::toString (schema["const"], true));

        if (schema.hasProperty ("enum"))
        {
            bool listed = false;
            for (const auto& e : *schema["enum"].getArray())
                listed = listed || same (value, e);
            if (! listed)
                misfits.add (where + ": " + juce::JSON::toString (value, true) + " is none of "
                             + juce::JSON::toString (schema["enum"], true));
        }

        if (schema.hasProperty ("oneOf"))
        {
            int fitting = 0;
            juce::StringArray nearest;
            for (const auto& option : *schema["oneOf"].getArray())
            {
                // Misfits of an alternative go to a separate list, since failing one is normal as
                // long as exactly one other fits.
                juce::StringArray own;
                checkAgainst (value, option, where, own);
                if (own.isEmpty())
                    ++fitting;
                else if (nearest.isEmpty() || own.size() < nearest.size())
                    nearest = own;
            }
            // Two fitting alternatives are as wrong as none. If none fits, the one with the fewest
            // misfits is quoted: of lists with 4, 1 and 2 entries, the one with 1. On a tie the
            // earlier stays.
            if (fitting != 1)
                misfits.add (where + ": fits " + juce::String (fitting) + " of the alternatives, not one"
                             + (fitting == 0 ? " (nearest: " + nearest.joinIntoString ("; ") + ")" : juce::String()));
        }

        if (value.isString())
        {
            const auto text = value.toString();
            if (schema.hasProperty ("minLength") && text.length() < (int) schema["minLength"])
                misfits.add (where + ": \"" + text + "\" is too short");
            // The search accepts a match anywhere in the text: [0-9] fits "a1b", while ^[0-9]$
            // does not. A pattern for the whole text needs both anchors.
            if (schema.hasProperty ("pattern")
                && ! std::regex_search (text.toStdString(), std::regex (schema["pattern"].toString().toStdString())))
                misfits.add (where + ": \"" + text + "\" does not match " + schema["pattern"].toString());
        }

        if (typeOf (value) == "integer" || typeOf (value) == "number")
        {
            // Both bounds belong to the range: with a maximum of 100, 100 fits and 101 is
            // reported.
            if (schema.hasProperty ("minimum") && (double) value < (double) schema["minimum"])
                misfits.add (where + ": " + value.toString() + " is below " + schema["minimum"].toString());
            if (schema.hasProperty ("maximum") && (double) value > (double) schema["maximum"])
                misfits.add (where + ": " + value.toString() + " is above " + schema["maximum"].toString());
        }

        // The index goes into the path, so the second element of $.products is reported as
        // $.products[1]. An empty array fits any items.
        if (value.isArray() && schema.hasProperty ("items"))
            for (int i = 0; i < value.size(); ++i)
                checkAgainst (value[i], schema["items"], where + "[" + juce::String (i) + "]", misfits);

        if (auto* object = value.getDynamicObject())
        {
            if (schema.hasProperty ("required"))
                for (const auto& name : *schema["required"].getArray())
                    if (! object->hasProperty (juce::Identifier (name.toString())))
                        misfits.add (where + ": " + name.toString() + " is missing");

            const auto properties = schema["properties"];
            for (const auto& member : object->getProperties())
            {
                // Without properties, or without an entry for this member, own is void. The member
                // is then a misfit only if additionalProperties is present; a value other than
                // false was already reported above.
                const auto own = properties[member.name];
                if (own.isObject())
                    checkAgainst (member.value, own, where + "." + member.name.toString(), misfits);
                else if (schema.hasProperty ("additionalProperties"))
                    misfits.add (where + ": " + member.name.toString() + " is not in the schema");
            }
        }
    }

    // Kept whole, because a reference at any depth is resolved against its $defs.
    juce::var root;
};
} // namespace schemacheck
