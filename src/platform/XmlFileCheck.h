#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>

namespace ombrel::platform::xml
{
/** Whether the framework's XML reader may be given this text. It never returns on a processing
    instruction in element content, reads past the end of a text that is not valid UTF-8 and expands
    the entities of a document type without end when one names itself, so a text is accepted only when
    it is valid UTF-8 (no overlong forms, surrogates or values beyond U+10FFFF), has no "<?" after the
    start of its first element, no "<!DOCTYPE", and no '&' but the five predefined entities (&amp;
    &lt; &gt; &quot; &apos;) and numeric character references to a character a string can hold (any
    but U+0000, the surrogates and values beyond U+10FFFF: the framework's own writer writes a
    control character such as U+0001 as "&#1;"). Every XML text read from disk is checked with this
    first. */
bool isSafeText (const void* data, std::size_t size);

/** Whether a text that a settings file stores may be given to the framework's XML reader. The settings
    file parses each stored value again as XML, when it is read with getXmlValue and every time the
    file is saved. The reader gives up at once on a text whose first character after white space is
    not '<', so a value must pass isSafeText only when '<' is its first printable ASCII character
    (whatever comes before it may be white space to the reader). */
bool isSafeValue (const juce::String& value);

/** The stored value parsed as XML, as getXmlValue parses it, or null when it is none or fails
    isSafeValue (then it is never parsed). */
std::unique_ptr<juce::XmlElement> parseValue (const juce::String& value);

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

/** Checks an XML file before the framework reads it: its text with isSafeText and, when it is
    well-formed, each attribute value of its elements with isSafeValue (a settings file keeps its
    values in attributes and parses them again). A file that fails is moved aside under a new
    name beside it ("<name>.damaged", numbered when that is taken; an existing file is never
    replaced), so that the caller starts from its defaults and the damaged text stays for the user. */
FileCheck setAsideIfDamaged (const juce::File& file);

/** Reads and parses an XML file, or gives null when it is absent, damaged (then set aside as above)
    or not well-formed. */
std::unique_ptr<juce::XmlElement> readFile (const juce::File& file);
} // namespace ombrel::platform::xml
