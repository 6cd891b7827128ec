#include "platform/XmlFileCheck.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>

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

/** Where the first element starts: the first '<' that opens neither a declaration, a processing
    instruction nor a comment or document type of the prolog. */
std::size_t firstElement (const char* text, std::size_t size)
{
    for (std::size_t i = 0; i + 1 < size; ++i)
        if (text[i] == '<' && text[i + 1] != '?' && text[i + 1] != '!')
            return i;

    return size;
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

    return true;
}

FileCheck setAsideIfDamaged (const juce::File& file)
{
    if (! file.existsAsFile())
        return {};

    juce::MemoryBlock bytes;

    // A file that cannot be read is not known to be damaged; it stays, and is not read.
    if (! file.loadFileAsData (bytes))
        return { false, {} };

    if (isSafeText (bytes.getData(), bytes.getSize()))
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
    if (! file.loadFileAsData (bytes) || ! isSafeText (bytes.getData(), bytes.getSize()))
        return nullptr;

    return juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), static_cast<int> (bytes.getSize())));
}
} // namespace ombrel::platform::xml
