/*
 * Keeps the signed-in session text in one Secret Service item and turns each outcome of that item
 * into a result with a sentence for the user. load, save and clear all go through the same item
 * from accountItem(), so they always read, replace and remove the same entry. createDefault hands
 * out a new stateless store on each call, so several owners can hold one without sharing anything
 * but the item.
 */
#include "AccountCredentialStore.h"
#include "KeyringNotice.h"
#include "platform/SecretServiceItem.h"

namespace ombrel
{
namespace
{
using platform::SecretServiceItem;
using Outcome = SecretServiceItem::Outcome;

// Upper bound passed to load: a stored item over 32768 bytes comes back as tooLarge and is refused
// as invalid rather than read.
constexpr size_t largestSavedTextBytes = 32768;

/** The one keyring item "audio.quillbeck.korvane.account" with account = "default". */
const SecretServiceItem& accountItem()
{
    static const SecretServiceItem item ("audio.quillbeck.korvane.account", "account", "default",
                                         "Korvane: Quillbeck account");
    return item;
}

class KeyringAccountStore final : public AccountCredentialStore
{
public:
    // The order of checks matters: an oversized item is invalid, a missing Secret Service is a
    // plain "nothing saved", any other failure is a locked or broken keyring, and only a completed
    // read is checked for UTF-8. Because text is emptied first, every failing path leaves it
    // empty.
    juce::Result load (juce::String& text) override
    {
        text = {};

        platform::SecureBytes bytes;
        const auto outcome = accountItem().load (bytes, largestSavedTextBytes);
        if (outcome == Outcome::tooLarge)
            return juce::Result::fail ("The saved account is invalid.");
        // Without any Secret Service nothing can have been saved: no session, and no error.
        if (outcome == Outcome::absent)
            return juce::Result::ok();
        if (outcome != Outcome::done)
            return juce::Result::fail ("The system keyring could not unlock your saved sign-in. Sign in again to continue. "
                                       "Your saved account is unchanged.");

        // Text that is not UTF-8 is no saved session of ours, and the framework's strings expect valid UTF-8.
        if (! juce::CharPointer_UTF8::isValidString (bytes.data(), static_cast<int> (bytes.size())))
            return juce::Result::fail ("The saved account is invalid.");

        text = juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size()));
        return juce::Result::ok();
    }

    // The text goes into SecureBytes as its raw UTF-8 bytes, so it comes back unchanged through
    // load's UTF-8 check.
    juce::Result save (const juce::String& text) override
    {
        const platform::SecureBytes bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        const auto outcome = accountItem().store (bytes.view());
        if (outcome == Outcome::absent)
            return juce::Result::fail (sessionNotKeptText);
        if (outcome != Outcome::done)
            return juce::Result::fail ("You are signed in for this session. The system keyring could not save it securely; "
                                       "sign in again after reopening.");
        return juce::Result::ok();
    }

    juce::Result clear() override
    {
        // An item that is already gone reports absent, which counts as success, so signing out
        // twice does not fail.
        if (const auto outcome = accountItem().remove(); outcome != Outcome::done && outcome != Outcome::absent)
            return juce::Result::fail ("Could not remove the saved account from the system keyring. Try signing out again.");
        return juce::Result::ok();
    }
};
} // namespace

// Each call builds a fresh store; since it holds no state, callers may keep it or share it freely.
std::shared_ptr<AccountCredentialStore> AccountCredentialStore::createDefault()
{
    return std::make_shared<KeyringAccountStore>();
}
} // namespace ombrel
