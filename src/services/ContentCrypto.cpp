#include "ContentCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <memory>

namespace ombrel::content_crypto
{
namespace
{
constexpr size_t ed25519KeyBytes = 32;
constexpr size_t ed25519SignatureBytes = 64;

bool isBase64UrlCharacter (juce::juce_wchar c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

int hexValue (juce::juce_wchar c)
{
    if (c >= '0' && c <= '9') return (int) (c - '0');
    if (c >= 'a' && c <= 'f') return (int) (c - 'a') + 10;
    if (c >= 'A' && c <= 'F') return (int) (c - 'A') + 10;
    return -1;
}

struct KeyFree { void operator() (EVP_PKEY* key) const noexcept { EVP_PKEY_free (key); } };
struct ContextFree { void operator() (EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free (context); } };
} // namespace

juce::String encodeBase64Url (const juce::MemoryBlock& bytes)
{
    return juce::Base64::toBase64 (bytes.getData(), bytes.getSize())
        .replaceCharacter ('+', '-')
        .replaceCharacter ('/', '_')
        .removeCharacters ("=");
}

bool decodeBase64Url (const juce::String& text, juce::MemoryBlock& out, size_t maxBytes)
{
    out.reset();

    const auto length = (size_t) text.length();
    if (length == 0 || length > (maxBytes + 2) / 3 * 4 || length % 4 == 1)
        return false;

    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (! isBase64UrlCharacter (p.getAndAdvance()))
            return false;

    auto standard = text.replaceCharacter ('-', '+').replaceCharacter ('_', '/');
    while (standard.length() % 4 != 0)
        standard << "=";

    bool decoded = false;
    {
        juce::MemoryOutputStream stream (out, false);
        decoded = juce::Base64::convertFromBase64 (stream, standard);
    }

    // Re-encoding must give back the very text: a last character with stray low bits decodes to the
    // same bytes as its canonical twin and would otherwise let two texts carry one signature.
    if (decoded && out.getSize() <= maxBytes && encodeBase64Url (out) == text)
        return true;

    erase (out);
    return false;
}

bool decodeHex (const juce::String& text, juce::MemoryBlock& out, size_t bytes)
{
    out.reset();

    // The text's own bytes are read, not its characters: the framework reads a stray UTF-8 continuation
    // byte such as 0xB3 as the ASCII character it masks ('3'), which would let a malformed text pass as hex.
    if (text.getNumBytesAsUTF8() != 2 * bytes)
        return false;

    juce::MemoryBlock decoded (bytes);
    auto* target = static_cast<unsigned char*> (decoded.getData());
    const auto* p = reinterpret_cast<const unsigned char*> (text.toRawUTF8());

    for (size_t i = 0; i < bytes; ++i)
    {
        const auto high = hexValue (*p++);
        const auto low = hexValue (*p++);
        if (high < 0 || low < 0)
            return false;
        target[i] = (unsigned char) ((high << 4) | low);
    }

    out = std::move (decoded);
    return true;
}

juce::String sha256 (const juce::MemoryBlock& bytes)
{
    unsigned char digest[EVP_MAX_MD_SIZE] {};
    unsigned int digestLength = 0;

    if (EVP_Digest (bytes.getData(), bytes.getSize(), digest, &digestLength, EVP_sha256(), nullptr) != 1
        || digestLength != 32)
        return {};

    return juce::String::toHexString (digest, (int) digestLength, 0).toLowerCase();
}

bool verifyEd25519 (const juce::MemoryBlock& publicKey, const juce::MemoryBlock& message,
                    const juce::MemoryBlock& signature)
{
    if (publicKey.getSize() != ed25519KeyBytes || signature.getSize() != ed25519SignatureBytes
        || message.getSize() < 1)
        return false;

    std::unique_ptr<EVP_PKEY, KeyFree> key (EVP_PKEY_new_raw_public_key (
        EVP_PKEY_ED25519, nullptr, static_cast<const unsigned char*> (publicKey.getData()), publicKey.getSize()));
    std::unique_ptr<EVP_MD_CTX, ContextFree> context (EVP_MD_CTX_new());

    if (key == nullptr || context == nullptr)
        return false;

    // Pure Ed25519 signs the message itself, so the one-shot verification takes no digest.
    if (EVP_DigestVerifyInit (context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;

    return EVP_DigestVerify (context.get(),
                             static_cast<const unsigned char*> (signature.getData()), signature.getSize(),
                             static_cast<const unsigned char*> (message.getData()), message.getSize()) == 1;
}

void erase (juce::MemoryBlock& bytes)
{
    if (bytes.getSize() > 0)
        OPENSSL_cleanse (bytes.getData(), bytes.getSize());

    bytes.reset();
}
} // namespace ombrel::content_crypto
