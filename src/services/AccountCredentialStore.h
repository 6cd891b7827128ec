#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace ombrel
{
/** Where the account keeps its signed-in session between launches: one line of text in the desktop's
    secret store.

    Implementations hold no state and take no lock; the account calls them from its worker threads, one
    call at a time, and bounds each call with its own deadline. A call that fails changes nothing and
    reports one sentence for the user. */
class AccountCredentialStore
{
public:
    virtual ~AccountCredentialStore() = default;

    /** Empties text, then fills it with the saved text when there is one. No saved text is a success. */
    virtual juce::Result load (juce::String& text) = 0;

    /** Replaces the saved text. */
    virtual juce::Result save (const juce::String& text) = 0;

    /** Removes the saved text; nothing saved counts as done. */
    virtual juce::Result clear() = 0;

    /** The system keyring (the Secret Service on the session bus). Never falls back to a file. */
    static std::shared_ptr<AccountCredentialStore> createDefault();
};
} // namespace ombrel
