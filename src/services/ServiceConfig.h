#pragma once

#include <juce_core/juce_core.h>

namespace ombrel
{
/** The one HTTPS origin of the maker's web service: scheme and host, without a trailing slash.
    It is a build setting (CMake cache variable KORVANE_SERVICE_ORIGIN), so packaging can point the
    application at the real service while every rule and request keeps a single source for it. */
const juce::String& serviceOrigin();

/** The Ed25519 public key that the sound library's listings are signed for, as 64 lower-case
    hexadecimal characters. It is a public trust anchor, not a secret, and it is compiled in on
    purpose: a setting the user can write would let anyone replace the anchor. Like the origin it is
    a build setting (KORVANE_CONTENT_KEY), so packaging pairs it with the service that signs. */
const juce::String& soundLibrarySigningKeyHex();

/** The id that a listing signed with that key names: 25 characters of lower-case letters, digits
    and '-' (KORVANE_CONTENT_KEY_ID). */
const juce::String& soundLibrarySigningKeyId();
} // namespace ombrel
