/*
 * Makes a fresh Ed25519 key pair for each instance through OpenSSL's EVP interface and signs byte
 * blocks with it. A test hands publicKeyHex() to the code under test as the key to verify against,
 * then signs data with sign(). The key is owned by a unique_ptr, so instances can be moved but not
 * copied.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace korvane::test
{
/** An Ed25519 key pair made with OpenSSL; it signs listings the way the service would. */
class TestSigner
{
public:
    TestSigner()
    {
        std::unique_ptr<EVP_PKEY_CTX, decltype (&EVP_PKEY_CTX_free)> context (
            EVP_PKEY_CTX_new_id (EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
        EVP_PKEY* made = nullptr;
        // Any failure throws, so an instance never exists without a key.
        if (context == nullptr || EVP_PKEY_keygen_init (context.get()) != 1 || EVP_PKEY_keygen (context.get(), &made) != 1)
            throw std::runtime_error ("Ed25519 key generation failed");
        key.reset (made);
    }

    /** The raw public key as 64 lower-case hexadecimal characters. */
    juce::String publicKeyHex() const
    {
        unsigned char raw[32] {};
        size_t length = sizeof (raw);
        // Ed25519 public keys are 32 bytes, and hex with no grouping turns them into the 64
        // characters promised.
        if (EVP_PKEY_get_raw_public_key (key.get(), raw, &length) != 1 || length != sizeof (raw))
            throw std::runtime_error ("no raw public key");
        return juce::String::toHexString (raw, (int) length, 0);
    }

    juce::MemoryBlock sign (const juce::MemoryBlock& message) const
    {
        std::unique_ptr<EVP_MD_CTX, decltype (&EVP_MD_CTX_free)> context (EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // Ed25519 signatures are always 64 bytes. The one-shot EVP_DigestSign with no digest is
        // the form Ed25519 needs, since it hashes the message itself.
        juce::MemoryBlock signature (64);
        size_t length = signature.getSize();
        if (context == nullptr || EVP_DigestSignInit (context.get(), nullptr, nullptr, nullptr, key.get()) != 1
            || EVP_DigestSign (context.get(), static_cast<unsigned char*> (signature.getData()), &length,
                               static_cast<const unsigned char*> (message.getData()), message.getSize()) != 1)
            throw std::runtime_error ("signing failed");
        return signature;
    }

private:
    std::unique_ptr<EVP_PKEY, decltype (&EVP_PKEY_free)> key { nullptr, &EVP_PKEY_free };
};
} // namespace korvane::test
