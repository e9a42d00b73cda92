/*
 * Pins the exact bytes that encode_manifest writes as a CBOR map, and checks that decode_manifest
 * reads them back. Expected bytes come from literal hex or from the cbor builder helpers (text, u,
 * record, array, filled). value_after cuts one field's encoding out of a whole manifest so that a
 * single value can be compared on its own. encode and file_entry supply a successful encoding and
 * a fully populated file entry, and docs_directory and sample_encryption come from the shared
 * samples.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "cbor_builder.hpp"
#include "manifest_samples.hpp"
#include "orvanta/core/format/manifest.hpp"

namespace {

using namespace orvanta::core;
using namespace orvanta::test::cbor;
using orvanta::test::docs_directory;
using orvanta::test::from_hex;
using orvanta::test::to_hex;

// A file entry with every optional field set. Its checksum is 32 copies of checksum_byte, so the
// size of the checksum array's encoding is known in advance.
ManifestEntry file_entry(std::uint8_t checksum_byte) {
    ManifestEntry entry;
    entry.path = "docs/a.txt";
    entry.kind = EntryKind::File;
    entry.modified_unix_seconds = 1700000001;
    entry.uncompressed_size = 300;
    entry.compressed_size = 70000;
    entry.offset = 16;
    entry.compression = Compression::Zstd;
    entry.checksum.emplace();
    entry.checksum->fill(checksum_byte);
    return entry;
}

// Records a failure without aborting and hands back empty bytes, so the comparisons that follow
// fail visibly instead of reading a missing value. gtest evaluates the streamed error message only
// when the expectation fails.
Bytes encode(const Manifest& manifest) {
    auto bytes = encode_manifest(manifest);
    EXPECT_TRUE(bytes.has_value()) << bytes.error().message();
    return bytes.value_or(Bytes{});
}

// The encoded value of a key: the bytes after the key up to the next key of
// the same entry (or the end of the manifest).
Bytes value_after(const Bytes& encoded, std::string_view key, std::string_view next_key) {
    const Bytes k = text(key).bytes;
    // Takes the first match only; callers pass single-entry manifests, so the first match is that
    // entry's key.
    auto start = std::search(encoded.begin(), encoded.end(), k.begin(), k.end());
    EXPECT_NE(start, encoded.end()) << key;
    // Skips the key's own encoding, e.g. 22 bytes for "modified_unix_seconds": the head 0x75 (text
    // of length 21) plus 21 characters.
    start += static_cast<std::ptrdiff_t>(k.size());
    auto end = encoded.end();
    if (!next_key.empty()) {
        const Bytes n = text(next_key).bytes;
        end = std::search(start, encoded.end(), n.begin(), n.end());
    }
    return Bytes(start, end);
}

TEST(ManifestEncoding, DirectoryEntryWorkedExampleIs142BytesInA161ByteManifest) {
    const Bytes entry = from_hex(
        "AA"
        "64 70617468 64 646F6373"                                    // "path" "docs"
        "64 6B696E64 69 6469726563746F7279"                          // "kind" "directory"
        "75 6D6F6469666965645F756E69785F7365636F6E6473 1A 6553F100"  // 1700000000
        "68 726561646F6E6C79 F4"                                     // "readonly" false
        "6A 65786563757461626C65 F4"                                 // "executable" false
        "71 756E636F6D707265737365645F73697A65 00"                   // "uncompressed_size" 0
        "6F 636F6D707265737365645F73697A65 00"                       // "compressed_size" 0
        "66 6F6666736574 00"                                         // "offset" 0
        "6B 636F6D7072657373696F6E F6"                               // "compression" null
        "68 636865636B73756D F6");                                   // "checksum" null
    // AA is a map head of ten pairs; the ten keys and values laid out above add up to 142 bytes.
    ASSERT_EQ(entry.size(), 142u);
    // The wrapper is 19 bytes: a two-pair map (A2), "version" 1, and "entries" as a one-item array
    // (81). 19 + 142 = 161.
    Bytes expected = from_hex("A2 67 76657273696F6E 01 67 656E7472696573 81");
    expected.insert(expected.end(), entry.begin(), entry.end());
    ASSERT_EQ(expected.size(), 161u);

    Manifest manifest;
    manifest.entries.push_back(docs_directory());
    const Bytes encoded = encode(manifest);
    // Comparing hex strings makes a failure print the differing bytes readably.
    EXPECT_EQ(to_hex(encoded), to_hex(expected));

    // The worked example must also decode back to an equal manifest.
    auto decoded = decode_manifest(encoded);
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(*decoded, manifest);
}

TEST(ManifestEncoding, TimesUseTheShortestHeadAndNullWhenAbsent) {
    struct Case {
        std::optional<std::int64_t> seconds;
        const char* hex;
    };
    // Each case sits at a CBOR head-size boundary. Up to 23 fits in the initial byte, 24 needs
    // 0x18 plus one byte, 256 needs 0x19 plus two, 65536 needs 0x1A plus four, and 2^32 needs 0x1B
    // plus eight. Negatives use major type 1 holding -1-n, so -1 is 0x20 and -25 is 0x38 0x18. An
    // absent time is null (F6).
    const Case cases[] = {
        {0, "00"},
        {23, "17"},
        {24, "1818"},
        {255, "18FF"},
        {256, "190100"},
        {65536, "1A00010000"},
        {4294967295, "1AFFFFFFFF"},
        {4294967296, "1B0000000100000000"},
        {std::numeric_limits<std::int64_t>::max(), "1B7FFFFFFFFFFFFFFF"},
        {-1, "20"},
        {-24, "37"},
        {-25, "3818"},
        {std::numeric_limits<std::int64_t>::min(), "3B7FFFFFFFFFFFFFFF"},
        {std::nullopt, "F6"},
    };
    for (const auto& c : cases) {
        Manifest manifest;
        manifest.entries.push_back(docs_directory());
        manifest.entries[0].modified_unix_seconds = c.seconds;
        const Bytes encoded = encode(manifest);
        // "readonly" is the key after the time in entry order, so the slice holds exactly the
        // time's encoding.
        EXPECT_EQ(to_hex(value_after(encoded, "modified_unix_seconds", "readonly")), to_hex(from_hex(c.hex)))
            << c.hex;
        auto decoded = decode_manifest(encoded);
        ASSERT_TRUE(decoded) << decoded.error().message();
        EXPECT_EQ(decoded->entries[0].modified_unix_seconds, c.seconds) << c.hex;
    }
}

TEST(ManifestEncoding, ChecksumIsAnArrayOfSmallIntegers) {
    // All bytes below 24: one byte each; all 24 or above: two bytes each.
    struct Case {
        std::uint8_t byte;
        std::size_t length;
        const char* first_items;
    };
    // 32 one-byte items plus the two-byte array head 98 20 give 34 bytes, and two-byte items give
    // 2 + 64 = 66. 0x17 and 0x18 are the last one-byte value and the first two-byte value.
    for (const Case& c : {Case{0x07, 34, "9820 07 07"}, Case{0x17, 34, "9820 17 17"}, Case{0x18, 66, "9820 1818 1818"},
                          Case{0xFF, 66, "9820 18FF 18FF"}}) {
        Manifest manifest;
        manifest.entries.push_back(file_entry(c.byte));
        // "checksum" is the last key of the only entry, so the slice runs to the end of the
        // manifest.
        const Bytes checksum = value_after(encode(manifest), "checksum", "");
        EXPECT_EQ(checksum.size(), c.length);
        const Bytes first = from_hex(c.first_items);
        ASSERT_GE(checksum.size(), first.size());
        EXPECT_TRUE(std::equal(first.begin(), first.end(), checksum.begin())) << to_hex(checksum);
    }
}

TEST(ManifestEncoding, FileEntryNamesItsCompression) {
    // Compression is stored as its text name: the head 64 marks four bytes of text and 62 marks
    // two.
    for (const auto& [compression, hex] : {std::pair{Compression::Zstd, "64 7A737464"}, std::pair{Compression::Xz, "62 787A"}}) {
        Manifest manifest;
        manifest.entries.push_back(file_entry(1));
        manifest.entries[0].compression = compression;
        EXPECT_EQ(to_hex(value_after(encode(manifest), "compression", "checksum")), to_hex(from_hex(hex)));
    }
}

Fields kdf_fields() { return orvanta::test::sample_kdf_fields(); }

// Key order matters because the expected bytes are built field by field. At the top the order is
// version, encryption, entries, and each entry's keys follow in the order listed. Only the file
// entry carries an encryption record; the directory field list has no encryption key at all.
TEST(ManifestEncoding, EncryptedManifestLayout) {
    Manifest manifest;
    manifest.encryption = orvanta::test::sample_encryption();
    auto file = file_entry(3);
    file.encryption.emplace();
    file.encryption->nonce_prefix.fill(0x30);
    manifest.entries = {docs_directory(), file};

    const Fields file_fields = {
        {"path", text("docs/a.txt")},        {"kind", text("file")},       {"modified_unix_seconds", u(1700000001)},
        {"readonly", boolean(false)},         {"executable", boolean(false)}, {"uncompressed_size", u(300)},
        {"compressed_size", u(70000)},       {"offset", u(16)},            {"compression", text("zstd")},
        {"checksum", filled(32, 3)},         {"encryption", record({{"nonce-prefix", filled(16, 0x30)}})},
    };
    const Fields directory_fields = {
        {"path", text("docs")},         {"kind", text("directory")},      {"modified_unix_seconds", u(1700000000)},
        {"readonly", boolean(false)},   {"executable", boolean(false)},   {"uncompressed_size", u(0)},
        {"compressed_size", u(0)},      {"offset", u(0)},                 {"compression", null()},
        {"checksum", null()},
    };
    auto encryption_fields = [&](bool with_authentication) {
        Fields fields = {{"algorithm", text("x-cha-cha20-poly1305")},
                         {"kdf", map({{text("argon2id"), record(kdf_fields())}})}};
        // The authentication key is appended last, and only when it is wanted.
        if (with_authentication) fields.emplace_back("manifest-authentication", filled(32, 0x05));
        return fields;
    };
    auto expected = [&](bool with_authentication) {
        return record({{"version", u(1)},
                       {"encryption", record(encryption_fields(with_authentication))},
                       {"entries", array({record(directory_fields), record(file_fields)})}})
            .bytes;
    };
    EXPECT_EQ(to_hex(encode(manifest)), to_hex(expected(true)));

    // While the authentication value is computed it is absent, and so is its key.
    manifest.encryption->manifest_authentication.reset();
    // Resetting the optional removes the key outright instead of writing null, unlike the
    // directory's null checksum.
    EXPECT_EQ(to_hex(encode(manifest)), to_hex(expected(false)));
}

// The same 19-byte wrapper as the worked example, with an empty entries array (80).
TEST(ManifestEncoding, EmptyManifestIs19Bytes) {
    EXPECT_EQ(to_hex(encode(Manifest{})), to_hex(from_hex("A2 67 76657273696F6E 01 67 656E7472696573 80")));
}

TEST(ManifestEncoding, PathThatIsNotUtf8IsRefused) {
    Manifest manifest;
    manifest.entries.push_back(docs_directory());
    // 0xFF never occurs in UTF-8, so the encoder refuses the path and returns no bytes.
    manifest.entries[0].path = "bad\xFF";
    auto encoded = encode_manifest(manifest);
    ASSERT_FALSE(encoded);
    ASSERT_EQ(encoded.error().kind(), ErrorKind::Manifest);
    EXPECT_EQ(encoded.error().message(), "manifest encoding error: invalid UTF-8");
}

// These are the names the encoder writes, matching the texts in the expected layouts above.
TEST(ManifestEncoding, StoredTexts) {
    EXPECT_STREQ(entry_kind_text(EntryKind::File), "file");
    EXPECT_STREQ(entry_kind_text(EntryKind::Directory), "directory");
    EXPECT_STREQ(compression_text(Compression::Zstd), "zstd");
    EXPECT_STREQ(compression_text(Compression::Xz), "xz");
    EXPECT_STREQ(encryption_algorithm_text(EncryptionAlgorithm::XChaCha20Poly1305), "x-cha-cha20-poly1305");
}

}  // namespace
