#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace ombrel::platform
{
/** A byte buffer for secrets (passwords, bearer headers, request and answer bodies) that is wiped with
    OPENSSL_cleanse before its memory is released, also when it grows. A juce::String or std::string
    cannot promise that, so secrets travel in these instead. The bytes are always followed by a zero
    that size() does not count, so c_str() needs no copy. */
class SecureBytes
{
public:
    SecureBytes() = default;
    explicit SecureBytes (std::string_view text);
    SecureBytes (const void* data, size_t size);
    ~SecureBytes();

    SecureBytes (SecureBytes&& other) noexcept;
    SecureBytes& operator= (SecureBytes&& other) noexcept;
    SecureBytes (const SecureBytes&) = delete;
    SecureBytes& operator= (const SecureBytes&) = delete;

    void append (const void* data, size_t size);
    void append (std::string_view text) { append (text.data(), text.size()); }

    /** Wipes the contents and empties the buffer. */
    void wipe() noexcept;

    size_t size() const noexcept { return bytes.empty() ? 0 : bytes.size() - 1; }
    bool empty() const noexcept { return size() == 0; }
    const char* data() const noexcept { return bytes.empty() ? "" : bytes.data(); }
    const char* c_str() const noexcept { return data(); }
    std::string_view view() const noexcept { return { data(), size() }; }

private:
    std::vector<char> bytes;
};
} // namespace ombrel::platform
