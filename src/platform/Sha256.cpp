/*
 * Computes SHA-256 through OpenSSL's EVP digest interface, kept behind a private Impl so the
 * header needs no OpenSSL types. Each Sha256 owns one digest context, set up in its constructor.
 * update() feeds bytes into it and finishHex() ends it, so a hasher is fed any number of times and
 * then finished once. The static helpers each build a fresh hasher per call. ofFile() streams a
 * file in chunks and answers empty on a failed open, a read error or cancellation.
 */
#include "Sha256.h"

#include <openssl/evp.h>

#include <stdexcept>
#include <vector>

namespace ombrel::platform
{
struct Sha256::Impl
{
    Impl() : context (EVP_MD_CTX_new())
    {
        // EVP_MD_CTX_free does nothing with a null pointer, so this one free covers both a failed
        // allocation and a failed init before throwing.
        if (context == nullptr || EVP_DigestInit_ex (context, EVP_sha256(), nullptr) != 1)
        {
            EVP_MD_CTX_free (context);
            throw std::runtime_error ("SHA-256 is unavailable");
        }
    }

    ~Impl() { EVP_MD_CTX_free (context); }

    EVP_MD_CTX* context;
};

Sha256::Sha256() : impl (std::make_unique<Impl>()) {}
Sha256::~Sha256() = default;

void Sha256::update (const void* data, std::size_t numBytes)
{
    if (numBytes > 0)
        EVP_DigestUpdate (impl->context, data, numBytes);
}

juce::String Sha256::finishHex()
{
    unsigned char digest[EVP_MAX_MD_SIZE] {};
    unsigned int length = 0;
    EVP_DigestFinal_ex (impl->context, digest, &length);
    // A separator of 0 gives the hex digits with no spaces, so the 32 digest bytes become 64
    // characters.
    return juce::String::toHexString (digest, static_cast<int> (length), 0).toLowerCase();
}

juce::String Sha256::ofBytes (const void* data, std::size_t numBytes)
{
    Sha256 hash;
    hash.update (data, numBytes);
    return hash.finishHex();
}

juce::String Sha256::ofText (const juce::String& text)
{
    return ofBytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::String Sha256::ofFile (const juce::File& file, const std::function<bool()>& cancelled)
{
    juce::FileInputStream in (file);

    if (in.failedToOpen())
        return {};

    Sha256 hash;
    std::vector<char> buffer (65536);

    for (;;)
    {
        if (cancelled && cancelled())
            return {};

        const auto count = in.read (buffer.data(), static_cast<int> (buffer.size()));

        if (count < 0)
            return {};

        if (count == 0)
            break;

        hash.update (buffer.data(), static_cast<std::size_t> (count));
    }

    // The loop also stops when read() returns 0, so a stream that ended in an error is caught here
    // rather than hashed as if complete.
    if (in.getStatus().failed())
        return {};

    return hash.finishHex();
}
} // namespace ombrel::platform
