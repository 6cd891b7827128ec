#include "model/Json.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace ombrel::Json
{
namespace
{
/** Builds the value straight from the parser's events, so no intermediate document is kept and
    every number arrives with its literal text, which tells an integer literal from a number
    written with a fraction or exponent. */
class VarBuilder final : public nlohmann::json_sax<nlohmann::json>
{
public:
    bool null() override                          { return add ({}); }
    bool boolean (bool value) override            { return add (value); }
    bool number_integer (number_integer_t value) override { return addInteger (value); }

    bool number_unsigned (number_unsigned_t value) override
    {
        if (value > static_cast<number_unsigned_t> (std::numeric_limits<std::int64_t>::max()))
            return fail ("integer out of range");

        return addInteger (static_cast<std::int64_t> (value));
    }

    bool number_float (number_float_t value, const string_t& literal) override
    {
        // The parser falls back to a double for integer literals it cannot hold as a 64-bit
        // integer; such a literal is refused instead of being read as something else.
        if (literal.find_first_not_of ("-0123456789") == string_t::npos)
            return fail ("integer out of range");

        return add (value);
    }

    bool string (string_t& value) override
    {
        if (value.find ('\0') != string_t::npos)
            return fail ("NUL character in string");

        return add (juce::String::fromUTF8 (value.data(), static_cast<int> (value.size())));
    }

    bool binary (binary_t&) override              { return fail ("unexpected binary value"); }

    bool start_object (std::size_t) override      { return open (new juce::DynamicObject()); }
    bool start_array (std::size_t) override       { return open (juce::Array<juce::var>()); }
    bool end_object() override                    { return close(); }
    bool end_array() override                     { return close(); }

    bool key (string_t& name) override
    {
        if (name.empty())
            return fail ("empty property name");

        if (name.find ('\0') != string_t::npos)
            return fail ("NUL character in property name");

        // A repeated name has no agreed meaning, and the framework's property set would keep the
        // first value whenever the second merely compares equal to it (1 and true, 2 and 2.0).
        // The names are checked here, before any becomes a framework identifier: both the object's
        // property set and the identifier pool cost time in proportion to what they already hold.
        auto& names = keys.back();

        if (! names.insert (name).second)
            return fail ("duplicate property name");

        if (static_cast<int> (names.size()) > maximumPropertiesPerObject)
            return fail ("too many properties in one object");

        if (allNames.insert (name).second && static_cast<int> (allNames.size()) > maximumPropertyNames)
            return fail ("too many different property names");

        pendingKey = juce::Identifier (juce::String::fromUTF8 (name.data(), static_cast<int> (name.size())));
        return true;
    }

    bool parse_error (std::size_t position, const std::string&, const nlohmann::detail::exception& error) override
    {
        // nlohmann's message already names the position; keep only its explanation.
        auto what = juce::String (error.what());
        auto at = what.indexOf ("; ");
        message = "JSON parse error at byte " + juce::String (static_cast<juce::int64> (position)) + ": "
                  + (at >= 0 ? what.substring (at + 2) : what);
        return false;
    }

    juce::var result;
    juce::String message;

private:
    bool addInteger (std::int64_t value)
    {
        if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
            return add (static_cast<int> (value));

        return add (static_cast<juce::int64> (value));
    }

    bool add (juce::var value)
    {
        if (stack.empty())
        {
            // A bare scalar at the top level is not a document.
            return fail ("expected an object or an array");
        }

        auto& parent = stack.back();

        if (auto* object = parent.getDynamicObject())
            object->setProperty (pendingKey, std::move (value));
        else
            parent.getArray()->add (std::move (value));

        return true;
    }

    bool open (juce::var container)
    {
        if (static_cast<int> (stack.size()) >= maximumDepth)
            return fail ("nesting too deep");

        if (! stack.empty() && ! add (container))
            return false;

        stack.push_back (std::move (container));
        keys.emplace_back();
        return true;
    }

    bool close()
    {
        if (stack.size() == 1)
            result = stack.front();

        stack.pop_back();
        keys.pop_back();
        return true;
    }

    bool fail (const char* why)
    {
        message = "JSON parse error: " + juce::String (why);
        return false;
    }

    std::vector<juce::var> stack;
    std::vector<std::unordered_set<std::string>> keys; // the names seen in each open container
    std::unordered_set<std::string> allNames;
    juce::Identifier pendingKey;
};

void writeString (juce::MemoryOutputStream& out, const juce::String& text)
{
    out << '"';

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        auto c = p.getAndAdvance();

        switch (c)
        {
            case '"':  out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\b': out << "\\b";  break;
            case '\f': out << "\\f";  break;
            case '\t': out << "\\t";  break;
            case '\r': out << "\\r";  break;
            case '\n': out << "\\n";  break;

            default:
                if (c >= 32 && c < 127)
                {
                    out << static_cast<char> (c);
                }
                else
                {
                    juce::CharPointer_UTF16::CharType units[2] {};
                    juce::CharPointer_UTF16 utf16 (units);
                    utf16.write (c);
                    auto count = juce::CharPointer_UTF16::getBytesRequiredFor (c) / 2;

                    for (size_t i = 0; i < count; ++i)
                        out << "\\u" << juce::String::toHexString (static_cast<int> (static_cast<juce::uint16> (units[i]))).paddedLeft ('0', 4);
                }
                break;
        }
    }

    out << '"';
}

// The layout over several lines is the framework's: CR LF line ends, two spaces per level.
// A negative indent means everything on one line.
constexpr int indentStep = 2;

int inner (int indent) { return indent < 0 ? indent : indent + indentStep; }

void newLineAt (juce::MemoryOutputStream& out, int indent)
{
    out << "\r\n";
    out.writeRepeatedByte (' ', static_cast<size_t> (indent));
}

/** Before the element at `index` of an array or object. */
void separate (juce::MemoryOutputStream& out, int index, int indent)
{
    if (index > 0)
        out << (indent < 0 ? ", " : ",");

    if (indent >= 0)
        newLineAt (out, inner (indent));
}

/** Before the closing bracket of a non-empty array or object. */
void close (juce::MemoryOutputStream& out, bool empty, int indent)
{
    if (! empty && indent >= 0)
        newLineAt (out, indent);
}

void write (juce::MemoryOutputStream& out, const juce::var& value, int indent)
{
    if (value.isString())
    {
        writeString (out, value.toString());
    }
    else if (value.isBool())
    {
        out << (static_cast<bool> (value) ? "true" : "false");
    }
    else if (value.isInt() || value.isInt64())
    {
        out << value.toString();
    }
    else if (value.isDouble())
    {
        auto d = static_cast<double> (value);
        out << (std::isfinite (d) ? value.toString() : juce::String ("null"));
    }
    else if (auto* array = value.getArray())
    {
        out << '[';

        for (int i = 0; i < array->size(); ++i)
        {
            separate (out, i, indent);
            write (out, array->getReference (i), inner (indent));
        }

        close (out, array->isEmpty(), indent);
        out << ']';
    }
    else if (auto* object = value.getDynamicObject())
    {
        out << '{';
        auto& properties = object->getProperties();

        for (int i = 0; i < properties.size(); ++i)
        {
            separate (out, i, indent);
            writeString (out, properties.getName (i).toString());
            out << ": ";
            write (out, properties.getValueAt (i), inner (indent));
        }

        close (out, properties.isEmpty(), indent);
        out << '}';
    }
    else
    {
        // void, undefined, methods and binary data have no JSON form.
        out << "null";
    }
}
} // namespace

juce::Result parse (const char* utf8, std::size_t numBytes, juce::var& result)
{
    VarBuilder builder;
    const auto* begin = utf8 != nullptr ? utf8 : "";
    auto ok = nlohmann::json::sax_parse (begin, begin + (utf8 != nullptr ? numBytes : 0), &builder);

    if (! ok)
        return juce::Result::fail (builder.message.isNotEmpty() ? builder.message : juce::String ("JSON parse error"));

    result = std::move (builder.result);
    return juce::Result::ok();
}

juce::Result parse (const juce::String& text, juce::var& result)
{
    auto utf8 = text.toRawUTF8();
    return parse (utf8, text.getNumBytesAsUTF8(), result);
}

juce::Result parseStored (const char* utf8, std::size_t numBytes, juce::var& result)
{
    const std::string_view text (utf8 != nullptr ? utf8 : "", utf8 != nullptr ? numBytes : 0);

    if (text.find ("\\a") == std::string_view::npos)
        return parse (text.data(), text.size(), result);

    // Escapes are taken in pairs from the left, as the lexer takes them inside strings; a backslash
    // outside a string makes the text invalid whether or not anything here is replaced.
    std::string standard;
    standard.reserve (text.size() + 16);

    for (std::size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != '\\' || i + 1 == text.size())
        {
            standard += text[i];
            continue;
        }

        if (text[++i] == 'a')
        {
            standard += "\\u0007";
        }
        else
        {
            standard += '\\';
            standard += text[i];
        }
    }

    return parse (standard.data(), standard.size(), result);
}

juce::var storedValue (const juce::String& text)
{
    juce::var value;
    parseStored (text.toRawUTF8(), text.getNumBytesAsUTF8(), value);
    return value;
}

juce::String toText (const juce::var& value)
{
    juce::MemoryOutputStream out (1024);
    write (out, value, -1);
    return out.toUTF8();
}

juce::String toMultiLineText (const juce::var& value)
{
    juce::MemoryOutputStream out (1024);
    write (out, value, 0);
    return out.toUTF8();
}
} // namespace ombrel::Json
