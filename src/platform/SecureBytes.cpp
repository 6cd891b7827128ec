/*
 * Holds bytes in a vector kept zero-terminated after each non-empty append, and cleanses the
 * vector's whole capacity whenever its contents are dropped: on destruction, before a
 * move-assignment takes another buffer, and before growth frees the old block. The constructors
 * just append.
 */
#include "SecureBytes.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace ombrel::platform
{
SecureBytes::SecureBytes (std::string_view text) : SecureBytes (text.data(), text.size()) {}

SecureBytes::SecureBytes (const void* data, size_t size)
{
    append (data, size);
}

SecureBytes::~SecureBytes()
{
    wipe();
}

SecureBytes::SecureBytes (SecureBytes&& other) noexcept : bytes (std::move (other.bytes)) {}

SecureBytes& SecureBytes::operator= (SecureBytes&& other) noexcept
{
    if (this != &other)
    {
        wipe();
        bytes = std::move (other.bytes);
    }
    return *this;
}

void SecureBytes::wipe() noexcept
{
    // The whole capacity is cleansed, not only the size, because bytes past the size may still
    // hold removed content.
    if (bytes.capacity() > 0)
        OPENSSL_cleanse (bytes.data(), bytes.capacity());
    bytes.clear();
}

void SecureBytes::append (const void* data, size_t size)
{
    if (size == 0)
        return;

    const auto* source = static_cast<const char*> (data);
    const auto oldSize = this->size();
    // One more byte for the terminating zero: appending 3 bytes to 5 needs 9.
    const auto newSize = oldSize + size + 1;

    if (newSize > bytes.capacity())
    {
        // Growing would move the bytes to a new block and free the old one unwiped: move them ourselves.
        std::vector<char> larger;
        // Doubling keeps repeated appends from reallocating, and copying the secret, each time.
        larger.reserve (std::max (newSize, bytes.capacity() * 2));
        larger.insert (larger.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t> (oldSize));
        wipe();
        bytes = std::move (larger);
    }
    else if (! bytes.empty())
    {
        // Dropping the old zero lets the new bytes follow the old ones directly.
        bytes.pop_back(); // the terminating zero
    }

    bytes.insert (bytes.end(), source, source + size);
    bytes.push_back ('\0');
}
} // namespace ombrel::platform
