#pragma once

#include "model/Json.h"
#include "model/PresetBank.h"
#include "services/ContentCrypto.h"
#include "support/TestSigner.h"

#include <juce_graphics/juce_graphics.h>

#include <zlib.h>

#include <memory>
#include <vector>

/** Signed listings and pack archives made on the spot: an Ed25519 key pair per run, payloads built
    as JSON objects, and ZIP files written byte by byte so that every field a hostile archive could
    bend (sizes, types, names) is under the test's control. */
namespace korvane::test::sound_fixtures
{
using korvane::test::TestSigner;

inline juce::MemoryBlock bytesOf (const juce::String& text)
{
    return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
}

inline juce::MemoryBlock bytesOf (const std::string& text)
{
    return { text.data(), text.size() };
}

/** "YYYY-MM-DDTHH:MM:SS.mmmZ" of a UTC time in milliseconds (whatever the machine's time zone). */
inline juce::String dateText (juce::int64 ms)
{
    auto days = ms / 86400000;
    const auto inDay = ms % 86400000;
    // Civil date from days since 1970 (Howard Hinnant's algorithm).
    days += 719468;
    const auto era = days / 146097;
    const auto dayOfEra = days - era * 146097;
    const auto yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const auto dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const auto mp = (5 * dayOfYear + 2) / 153;
    const auto day = dayOfYear - (153 * mp + 2) / 5 + 1;
    const auto month = mp < 10 ? mp + 3 : mp - 9;
    const auto year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    return juce::String::formatted ("%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", (int) year, (int) month, (int) day,
                                    (int) (inDay / 3600000), (int) (inDay / 60000 % 60), (int) (inDay / 1000 % 60),
                                    (int) (inDay % 1000));
}

/** A dynamic object with the given properties, in order. */
inline juce::var object (std::initializer_list<std::pair<juce::Identifier, juce::var>> properties)
{
    auto* result = new juce::DynamicObject();
    for (const auto& [name, value] : properties)
        result->setProperty (name, value);
    return juce::var (result);
}

/** A listed pack that passes every rule. */
inline juce::var packObject (const juce::String& id, const juce::String& version = "1.0.0")
{
    return object ({ { "id", id },
                     { "version", version },
                     { "format", "QBPACK1" },
                     { "title", "Core sounds" },
                     { "sha256", "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef" },
                     { "minAppVersion", "0.10.0" },
                     { "bytes", 1048576 },
                     { "downloadPath", "/api/v1/native/content/packs/" + id + "/download?version=" + version } });
}

/** A payload that passes every rule, issued at issuedMs and valid for a day. */
inline juce::var payloadObject (juce::int64 issuedMs, juce::Array<juce::var> packs = { packObject ("core") })
{
    return object ({ { "schemaVersion", 1 },
                     { "catalogVersion", "2026.03" },
                     { "issuedAt", dateText (issuedMs) },
                     { "expiresAt", dateText (issuedMs + 86400000) },
                     { "packs", juce::var (std::move (packs)) } });
}

/** The envelope the service would send for these payload bytes. */
inline juce::var envelopeFor (const juce::MemoryBlock& payload, const TestSigner& signer, const juce::String& keyId)
{
    return object ({ { "algorithm", "Ed25519" },
                     { "keyId", keyId },
                     { "payload", ombrel::content_crypto::encodeBase64Url (payload) },
                     { "signature", ombrel::content_crypto::encodeBase64Url (signer.sign (payload)) } });
}

inline juce::var envelopeFor (const juce::var& payload, const TestSigner& signer, const juce::String& keyId)
{
    return envelopeFor (bytesOf (ombrel::Json::toText (payload)), signer, keyId);
}

//==============================================================================
/** Unix file types as ZIP tools store them in the upper half of the external attributes. */
inline constexpr juce::uint32 regularFile = 0100644u << 16;
inline constexpr juce::uint32 directory = 040755u << 16;
inline constexpr juce::uint32 symbolicLink = 0120777u << 16;

struct ZipEntry
{
    juce::String name;
    juce::MemoryBlock data;
    juce::uint32 externalAttributes = regularFile;
    bool deflate = false;
    juce::int64 declaredSize = -1; ///< the uncompressed size the headers claim; -1 for the true size
};

/** Writes a ZIP archive: local headers and data, then the central directory. */
inline juce::MemoryBlock zip (const std::vector<ZipEntry>& entries)
{
    juce::MemoryOutputStream out;
    juce::MemoryOutputStream directory;
    constexpr juce::uint16 dosTime = 0, dosDate = (44 << 9) | (1 << 5) | 1; // 2024-01-01

    for (const auto& entry : entries)
    {
        juce::MemoryBlock stored = entry.data;
        if (entry.deflate)
        {
            juce::MemoryOutputStream compressed;
            {
                juce::GZIPCompressorOutputStream deflater (compressed, 9, juce::GZIPCompressorOutputStream::windowBitsRaw);
                deflater.write (entry.data.getData(), entry.data.getSize());
            }
            stored = compressed.getMemoryBlock();
        }

        const auto crc = (juce::uint32) crc32 (0, static_cast<const Bytef*> (entry.data.getData()), (uInt) entry.data.getSize());
        const auto size = (juce::uint32) (entry.declaredSize >= 0 ? entry.declaredSize : (juce::int64) entry.data.getSize());
        const auto name = entry.name.toStdString();
        const auto offset = (juce::uint32) out.getPosition();
        const juce::uint16 method = entry.deflate ? 8 : 0;
        const auto storedSize = (juce::uint32) stored.getSize();

        out.writeInt (0x04034b50);
        out.writeShort (20); out.writeShort (0); out.writeShort ((short) method);
        out.writeShort ((short) dosTime); out.writeShort ((short) dosDate);
        out.writeInt ((int) crc); out.writeInt ((int) storedSize); out.writeInt ((int) size);
        out.writeShort ((short) name.size()); out.writeShort (0);
        out.write (name.data(), name.size());
        out.write (stored.getData(), stored.getSize());

        directory.writeInt (0x02014b50);
        directory.writeShort ((3 << 8) | 20); directory.writeShort (20); directory.writeShort (0);
        directory.writeShort ((short) method);
        directory.writeShort ((short) dosTime); directory.writeShort ((short) dosDate);
        directory.writeInt ((int) crc); directory.writeInt ((int) storedSize); directory.writeInt ((int) size);
        directory.writeShort ((short) name.size()); directory.writeShort (0); directory.writeShort (0);
        directory.writeShort (0); directory.writeShort (0);
        directory.writeInt ((int) entry.externalAttributes);
        directory.writeInt ((int) offset);
        directory.write (name.data(), name.size());
    }

    const auto directoryOffset = (juce::uint32) out.getPosition();
    out << directory.getMemoryBlock();
    out.writeInt (0x06054b50);
    out.writeShort (0); out.writeShort (0);
    out.writeShort ((short) entries.size()); out.writeShort ((short) entries.size());
    out.writeInt ((int) directory.getDataSize()); out.writeInt ((int) directoryOffset);
    out.writeShort (0);
    return out.getMemoryBlock();
}

/** A bank collection of the edition that the bank decoder accepts, as JSON text. */
inline const std::string& bankText (ombrel::ProductFlavor edition)
{
    static const std::array<std::string, 3> texts {
        ombrel::Json::toText (ombrel::PresetBank (ombrel::ProductFlavor::guitar).encode()).toStdString(),
        ombrel::Json::toText (ombrel::PresetBank (ombrel::ProductFlavor::bass).encode()).toStdString(),
        ombrel::Json::toText (ombrel::PresetBank (ombrel::ProductFlavor::acoustic).encode()).toStdString(),
    };
    return texts[(size_t) edition];
}

/** A PNG written by the framework's encoder (safe: it only writes). */
inline juce::MemoryBlock png (int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.setPixelAt (0, 0, juce::Colour (0x80ff0000));
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** The three bank entries in order, stored or deflated. */
inline std::vector<ZipEntry> bankEntries (bool deflate = false)
{
    return {
        { "presets/guitar.json", bytesOf (bankText (ombrel::ProductFlavor::guitar)), regularFile, deflate },
        { "presets/bass.json", bytesOf (bankText (ombrel::ProductFlavor::bass)), regularFile, deflate },
        { "presets/acoustic.json", bytesOf (bankText (ombrel::ProductFlavor::acoustic)), regularFile, deflate },
    };
}
} // namespace korvane::test::sound_fixtures
