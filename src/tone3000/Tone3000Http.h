#pragma once

#include <juce_core/juce_core.h>

/** What the TONE3000 browser's HTTP layer and its callers share inside the library. */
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

/** Equality of two secrets that takes the same time wherever they first differ. */
bool constantTimeEquals (const juce::String& a, const juce::String& b);
} // namespace ombrel::tone3000_detail
