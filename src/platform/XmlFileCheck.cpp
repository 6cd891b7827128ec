#include "platform/XmlFileCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <string_view>
#include <vector>

namespace ombrel::platform::xml
{
namespace
{
/** Strict UTF-8 (RFC 3629). */
bool isValidUtf8 (const unsigned char* p, std::size_t size)
{
    std::size_t i = 0;

    while (i < size)
    {
        const auto lead = p[i];

        if (lead < 0x80)
        {
            ++i;
            continue;
        }

        std::size_t length = 0;
        std::uint32_t code = 0, lowest = 0;

        if ((lead & 0xe0) == 0xc0)      { length = 2; code = lead & 0x1fu; lowest = 0x80; }
        else if ((lead & 0xf0) == 0xe0) { length = 3; code = lead & 0x0fu; lowest = 0x800; }
        else if ((lead & 0xf8) == 0xf0) { length = 4; code = lead & 0x07u; lowest = 0x10000; }
        else return false;

        if (size - i < length)
            return false;

        for (std::size_t k = 1; k < length; ++k)
        {
            const auto next = p[i + k];

            if ((next & 0xc0) != 0x80)
                return false;

            code = (code << 6) | (next & 0x3fu);
        }

        if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;

        i += length;
    }

    return true;
}

/** Whether the '&' at `at` begins a reference the framework expands without a document type: a
    predefined entity or a numeric reference to a character a string can hold. */
bool isPlainReference (const char* text, std::size_t size, std::size_t at)
{
    const std::string_view rest (text + at + 1, size - at - 1);

    for (const std::string_view entity : { "amp;", "lt;", "gt;", "quot;", "apos;" })
        if (rest.substr (0, entity.size()) == entity)
            return true;

    if (rest.empty() || rest[0] != '#')
        return false;

    const bool hex = rest.size() > 1 && rest[1] == 'x';
    const std::size_t firstDigit = hex ? 2 : 1;
    const std::uint32_t base = hex ? 16 : 10;
    std::uint32_t code = 0;
    std::size_t i = firstDigit;

    for (; i < rest.size() && rest[i] != ';'; ++i)
    {
        const auto c = rest[i];
        std::uint32_t digit = base;

        if (c >= '0' && c <= '9')
            digit = static_cast<std::uint32_t> (c - '0');
        else if (hex && c >= 'a' && c <= 'f')
            digit = static_cast<std::uint32_t> (c - 'a' + 10);
        else if (hex && c >= 'A' && c <= 'F')
            digit = static_cast<std::uint32_t> (c - 'A' + 10);

        if (digit >= base)
            return false;

        // Held just above the largest code point, so that any number of digits cannot overflow.
        code = std::min<std::uint32_t> (code * base + digit, 0x110000);
    }

    return i < rest.size() && i > firstDigit && code != 0 && code <= 0x10ffff && (code < 0xd800 || code > 0xdfff);
}

/** Where the first element starts: the first '<' that opens neither a declaration, a processing
    instruction nor a comment or document type of the prolog. */
std::size_t firstElement (const char* text, std::size_t size)
{
    for (std::size_t i = 0; i + 1 < size; ++i)
        if (text[i] == '<' && text[i + 1] != '?' && text[i + 1] != '!')
            return i;

    return size;
}

/** Whether every attribute value of the document passes isSafeValue; walked without recursion. */
bool holdsSafeValues (const juce::XmlElement& document)
{
    std::vector<const juce::XmlElement*> pending { &document };

    while (! pending.empty())
    {
        const auto* element = pending.back();
        pending.pop_back();

        for (int i = 0; i < element->getNumAttributes(); ++i)
            if (! isSafeValue (element->getAttributeValue (i)))
                return false;

        for (const auto* child : element->getChildIterator())
            pending.push_back (child);
    }

    return true;
}

struct CheckedText
{
    bool safe = false;
    /** The parsed document when the text was safe and well-formed. */
    std::unique_ptr<juce::XmlElement> document;
};

/** The file's text checked whole and, once the framework may parse it, value by value. */
CheckedText check (const juce::MemoryBlock& bytes)
{
    if (! isSafeText (bytes.getData(), bytes.getSize()))
        return {};

    auto document = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()),
                                                            static_cast<int> (bytes.getSize())));

    if (document != nullptr && ! holdsSafeValues (*document))
        return {};

    return { true, std::move (document) };
}
} // namespace

bool isSafeText (const void* data, std::size_t size)
{
    const auto* text = static_cast<const char*> (data);

    if (size > 0 && text == nullptr)
        return false;

    if (! isValidUtf8 (reinterpret_cast<const unsigned char*> (text), size))
        return false;

    for (auto i = firstElement (text, size); i + 1 < size; ++i)
        if (text[i] == '<' && text[i + 1] == '?')
            return false;

    // No document type, so no entity of its own: nothing the reader could expand without end.
    if (std::string_view (text, size).find ("<!DOCTYPE") != std::string_view::npos)
        return false;

    for (std::size_t i = 0; i < size; ++i)
        if (text[i] == '&' && ! isPlainReference (text, size, i))
            return false;

    return true;
}

bool isSafeValue (const juce::String& value)
{
    const auto* text = value.toRawUTF8();
    const auto size = value.getNumBytesAsUTF8();

    for (std::size_t i = 0; i < size; ++i)
    {
        const auto c = static_cast<unsigned char> (text[i]);

        if (c > ' ' && c < 0x7f)
            return c != '<' || isSafeText (text, size);
    }

    return true;
}

std::unique_ptr<juce::XmlElement> parseValue (const juce::String& value)
{
    return isSafeValue (value) ? juce::parseXML (value) : nullptr;
}


FileCheck setAsideIfDamaged (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    juce::MemoryBlock bytes;

    // A file that cannot be read is not known to be damaged; it stays, and is not read.
    if (! file.loadFileAsData (bytes))
        return { false, {} };

    if (check (bytes).safe)
        return {};

    // renameat2 with RENAME_NOREPLACE moves the file only to a name that nothing holds yet.
    for (int attempt = 1; attempt < 1000; ++attempt)
    {
        const auto target = file.getSiblingFile (file.getFileName() + ".damaged"
                                                 + (attempt > 1 ? "-" + juce::String (attempt) : juce::String()));

        if (::renameat2 (AT_FDCWD, file.getFullPathName().toRawUTF8(), AT_FDCWD, target.getFullPathName().toRawUTF8(),
                         RENAME_NOREPLACE) == 0)
            return { true, target };

        if (errno != EEXIST)
            break;
    }

    return { false, {} };
}

std::unique_ptr<juce::XmlElement> readFile (const juce::File& file)
{
    if (! file.existsAsFile() || ! setAsideIfDamaged (file).usable)
        return nullptr;

    juce::MemoryBlock bytes;

    // Checked again as read: the file may have changed since.
    if (! file.loadFileAsData (bytes))
        return nullptr;

    return check (bytes).document;
}
} // namespace ombrel::platform::xml
