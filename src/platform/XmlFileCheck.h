#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace ombrel::platform::xml
{
/** Whether the framework's XML reader may be given this text. It never returns on a processing
    instruction in element content and reads past the end of a text that is not valid UTF-8, so a text
    is accepted only when it is valid UTF-8 (no overlong forms, surrogates or values beyond U+10FFFF)
    and has no "<?" after the start of its first element. Every XML text read from disk is checked
    with this first. */
bool isSafeText (const void* data, std::size_t size);

/** What checking a file found. */
struct FileCheck
{
    /** True when the caller may go on to read the file's path: it is missing, was safe, or was moved
        aside (then the path is free and the caller starts from its defaults). */
    bool usable = true;
    /** Where a file that failed the check now lies; a null File when it stayed in place (it was
        safe, absent, or could not be read or moved: then `usable` is false and it must not be read). */
    juce::File setAsideAs;
};

/** Checks an XML file before the framework reads it. A file that fails is moved aside under a new
    name beside it ("<name>.damaged", numbered when that is taken; an existing file is never
    replaced), so that the caller starts from its defaults and the damaged text stays for the user. */
FileCheck setAsideIfDamaged (const juce::File& file);

/** Reads and parses an XML file, or gives null when it is absent, damaged (then set aside as above)
    or not well-formed. */
std::unique_ptr<juce::XmlElement> readFile (const juce::File& file);
} // namespace ombrel::platform::xml
