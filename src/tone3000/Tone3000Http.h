#pragma once

#include <juce_core/juce_core.h>

/** What the files of the TONE3000 browser share inside the library. */
namespace ombrel::tone3000_detail
{
/** An HTTP-level failure of a request: the status (0 when no answer arrived) and its user message. */
struct HttpFailure
{
    int status = 0;
    juce::String message;
};

/** The user message for an HTTP status (0: no connection). */
juce::String httpMessage (int status);

/** What the service is sent of a typed query or filter: the text trimmed, then its first `length` characters. */
juce::String cut (const juce::String& text, int length);

/** The largest creator avatar and tone artwork the browser downloads. */
inline constexpr size_t avatarImageLimit = 2097152;
inline constexpr size_t artworkImageLimit = 5242880;

/** The model sizes of the catalogue's size filter, after "any size" (empty). */
inline constexpr const char* modelSizes[] = { "", "standard", "lite", "feather", "nano", "custom" };

/** Records the usage event "tone_action" with this "action". */
void recordToneAction (const char* action);

/** A tone or model id of the service: 1 to 20 decimal digits whose value is at least 1 and fits a
    signed 64-bit number. */
bool validNumericId (const juce::String& id);

/** The gear kind a tone's placeholder artwork and its description stand for: the tone's "gear" when
    it is one the browser draws (the test is case-sensitive), else the kind of the tab's format. */
juce::String artworkKind (const juce::var& tone, bool irMode, bool zododMode);

/** Whether the browser's loading animations may move: the test override decides when it is set
    (positive reduces motion, 0 allows it), else the desktop's setting. */
bool motionAllowed();

/** Equality of two secrets that takes the same time wherever they first differ. */
bool constantTimeEquals (const juce::String& a, const juce::String& b);
} // namespace ombrel::tone3000_detail
