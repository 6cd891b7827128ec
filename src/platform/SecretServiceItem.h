#pragma once

#include "SecureBytes.h"

#include <cstddef>
#include <string_view>

namespace ombrel::platform
{
/** One secret in the desktop's Secret Service (GNOME Keyring, KWallet's or KeePassXC's service), found by
    a schema name and one attribute, reached through libsecret.

    There is no fallback: without a Secret Service on the session bus every operation fails, and nothing
    is ever written to a file of ours. No operation asks the service to unlock anything, so none can show a
    password prompt: a locked item or collection is reported as locked. Each call blocks on D-Bus; the
    object holds no state and the calls may run on any thread, one at a time or side by side. */
class SecretServiceItem
{
public:
    enum class Outcome
    {
        done,        ///< the operation succeeded (a missing item loads as empty, removes as done)
        locked,      ///< the item, or the collection it would go into, is locked
        tooLarge,    ///< the stored secret is longer than the reader allows
        unavailable, ///< the Secret Service did not answer in time, or it refused the operation
        absent       ///< no Secret Service runs here: no session bus, or nothing owns or can start the service
    };

    /** schemaName: the item's schema ("xdg:schema"); attribute = value picks the one item; label is the
        name a keyring manager shows. The texts are not copied and must outlive the object. */
    SecretServiceItem (const char* schemaName, const char* attribute, const char* value, const char* label);

    /** Empties bytes, then fills them with the stored secret when the item exists and holds at most
        maximumBytes; a longer secret is not copied. Every operation reports `absent` before anything else
        when there is no Secret Service to ask. */
    Outcome load (SecureBytes& bytes, size_t maximumBytes) const;

    /** Replaces the secret of the existing item, or creates the item in the default collection. */
    Outcome store (std::string_view bytes) const;

    /** Deletes every item of the schema with the attribute; none at all counts as done. */
    Outcome remove() const;

private:
    const char* schemaName;
    const char* attribute;
    const char* value;
    const char* label;
};
} // namespace ombrel::platform
