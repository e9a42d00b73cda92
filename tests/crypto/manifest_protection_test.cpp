/*
 * Tests the manifest authentication value. compute_manifest_authentication derives it from a
 * manifest and an archive key, authenticate_manifest stores it in the manifest's encryption
 * record, and verify_manifest_authentication checks it. The helpers build fixed keys, byte arrays
 * and one encrypted sample manifest, so every test starts from the same known content. The tests
 * check that the value survives encoding and decoding, matches an independent b3sum keyed hash,
 * and fails on any single change. They also check that missing records or an encoding failure are
 * reported without altering the manifest, and that a differently ordered stored encoding with
 * unknown keys still verifies.
 */
#include "orvanta/core/crypto/manifest_protection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "orvanta/core/crypto/key_derivation.hpp"
#include "orvanta/core/format/cbor.hpp"
#include "support/test_support.hpp"

namespace core = orvanta::core;
namespace cbor = orvanta::core::cbor;

using core::ErrorKind;
using core::Manifest;
using core::ManifestEntry;
using core::SecretKey;

namespace {

// Byte i is seed*3 + 11*i, wrapped to 8 bits by the cast. Seed 1 gives 3, 14, 25, …, and byte 23
// wraps to 0 (3 + 253 = 256). Seed 2 shifts every byte by 3, so test_key(2) shares no byte with
// test_key(1) at the same position and serves as the wrong-password key.
SecretKey test_key(std::uint8_t seed) {
    std::array<std::uint8_t, 32> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(seed * 3 + i * 11);
    return SecretKey{std::span<const std::uint8_t, 32>(bytes)};
}

// Byte i is seed + 9*i, wrapping modulo 256; filled<16>(40) starts 40, 49, 58. Each field below
// uses its own seed, so salts, checksums and nonce prefixes differ between entries and swapping
// two entries really changes the content.
template <std::size_t N>
std::array<std::uint8_t, N> filled(std::uint8_t seed) {
    std::array<std::uint8_t, N> out{};
    for (std::size_t i = 0; i < N; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 9);
    return out;
}

// An encrypted manifest with every kind of field set: two files (one without
// a time) and a directory.
Manifest sample_manifest() {
    Manifest m;
    core::ArchiveEncryption encryption;
    encryption.kdf.salt = filled<16>(40);
    encryption.kdf.memory_kib = 19456;
    encryption.kdf.iterations = 2;
    encryption.kdf.parallelism = 1;
    m.encryption = encryption;

    // The directory carries no sizes, checksum, compression or entry encryption, so those fields
    // are covered in their empty state.
    ManifestEntry dir;
    dir.path = "docs";
    dir.kind = core::EntryKind::Directory;
    dir.modified_unix_seconds = 1700000000;

    ManifestEntry a;
    a.path = "docs/a.txt";
    // A negative time exercises the signed integer encoding; the "time" change case moves it to
    // -4.
    a.modified_unix_seconds = -5;
    a.uncompressed_size = 5;
    a.compressed_size = 40;
    a.offset = 16;
    a.compression = core::Compression::Zstd;
    a.checksum = filled<32>(1);
    a.encryption = core::EntryEncryption{filled<16>(7)};

    // b starts as a copy of a and keeps its sizes 5 and 40, so offset 56 = 16 + 40 places b's data
    // right after a's.
    ManifestEntry b = a;
    b.path = "b.bin";
    // b has no time, which covers the null form of modified_unix_seconds.
    b.modified_unix_seconds.reset();
    b.readonly = true;
    b.offset = 56;
    b.compression = core::Compression::Xz;
    b.checksum = filled<32>(100);
    b.encryption = core::EntryEncryption{filled<16>(200)};

    // The order fixes the indexes the change cases use: entries[0] is the directory, entries[1] is
    // a, entries[2] is b.
    m.entries = {dir, a, b};
    return m;
}

// EXPECT_TRUE rather than ASSERT_TRUE, because gtest's ASSERT macros can only be used in functions
// returning void.
Manifest authenticated_sample(const SecretKey& key) {
    Manifest m = sample_manifest();
    auto sealed = core::authenticate_manifest(m, key);
    EXPECT_TRUE(sealed.has_value());
    return m;
}

// A failed ASSERT_FALSE returns from this helper only, so the calling test keeps running its
// remaining checks. The message compared includes the kind's prefix, as the expected strings show.
void expect_error(const core::Result<void>& result, ErrorKind kind, const std::string& message) {
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind(), kind);
    EXPECT_EQ(result.error().message(), message);
}

TEST(ManifestProtection, AuthenticatedManifestVerifies) {
    const SecretKey key = test_key(1);
    Manifest m = sample_manifest();
    // The value is computed before sealing, so the test can show that authenticate_manifest stores
    // exactly what compute returns.
    const auto before = core::compute_manifest_authentication(m, key);
    ASSERT_TRUE(before.has_value());
    ASSERT_TRUE(core::authenticate_manifest(m, key).has_value());
    ASSERT_TRUE(m.encryption->manifest_authentication.has_value());
    EXPECT_EQ(*m.encryption->manifest_authentication, *before);
    // The stored value is not part of its own input.
    EXPECT_EQ(core::compute_manifest_authentication(m, key), before);
    EXPECT_TRUE(core::verify_manifest_authentication(m, key).has_value());

    // The same after a trip through the stored bytes.
    auto encoded = core::encode_manifest(m);
    ASSERT_TRUE(encoded.has_value());
    auto decoded = core::decode_manifest(*encoded);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_TRUE(core::verify_manifest_authentication(*decoded, key).has_value());
}

// The value is BLAKE3 keyed by the manifest key over the 20-byte domain label
// and the encoding without the value; b3sum computes it independently.
TEST(ManifestProtection, ValueMatchesB3sumKeyedHash) {
    const SecretKey archive_key = test_key(1);
    const Manifest m = sample_manifest();
    auto value = core::compute_manifest_authentication(m, archive_key);
    ASSERT_TRUE(value.has_value());

    auto encoded = core::encode_manifest(m);
    ASSERT_TRUE(encoded.has_value());
    // The length argument keeps the trailing NUL byte; constructing from the literal alone would
    // stop at the NUL and give 19 bytes.
    const std::string label("orvanta-manifest-v1\0", 20);
    std::vector<std::uint8_t> message(label.size() + encoded->size());
    std::copy(label.begin(), label.end(), message.begin());
    std::copy(encoded->begin(), encoded->end(), message.begin() + static_cast<std::ptrdiff_t>(label.size()));

    orvanta::test::TempDir dir;
    // The hash is keyed by the derived manifest key, not the archive key itself.
    const SecretKey manifest_key = core::derive_manifest_key(archive_key);
    orvanta::test::write_bytes(dir / "key", {manifest_key.bytes().begin(), manifest_key.bytes().end()});
    orvanta::test::write_bytes(dir / "message", message);
    // With sh -c, the first argument after the script becomes $0, so the key file is fed on
    // standard input and the message file is passed by name. The first 64 hex characters are the
    // 32-byte hash.
    auto run = orvanta::test::run_program("/bin/sh", {"-c", "b3sum --keyed --no-names \"$1\" < \"$0\"",
                                                      (dir / "key").string(), (dir / "message").string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out.substr(0, 64), orvanta::test::to_hex({value->begin(), value->end()}));
}

TEST(ManifestProtection, AnySingleChangeFailsVerification) {
    struct Case {
        const char* name;
        std::function<void(Manifest&)> change;
    };
    // Changes are chosen so each one alters something: readonly is set on entries[1] because b
    // already has it, executable on entries[2], and "entry added" appends a copy of the directory.
    const std::vector<Case> cases = {
        {"version", [](Manifest& m) { m.version = 2; }},
        {"salt byte", [](Manifest& m) { m.encryption->kdf.salt[3] ^= 1; }},
        {"memory_kib", [](Manifest& m) { m.encryption->kdf.memory_kib = 19457; }},
        {"iterations", [](Manifest& m) { m.encryption->kdf.iterations = 3; }},
        {"parallelism", [](Manifest& m) { m.encryption->kdf.parallelism = 2; }},
        {"stored value byte", [](Manifest& m) { (*m.encryption->manifest_authentication)[31] ^= 1; }},
        {"path", [](Manifest& m) { m.entries[1].path = "docs/A.txt"; }},
        {"kind", [](Manifest& m) { m.entries[0].kind = core::EntryKind::File; }},
        {"time", [](Manifest& m) { m.entries[1].modified_unix_seconds = -4; }},
        {"time removed", [](Manifest& m) { m.entries[0].modified_unix_seconds.reset(); }},
        {"readonly", [](Manifest& m) { m.entries[1].readonly = true; }},
        {"executable", [](Manifest& m) { m.entries[2].executable = true; }},
        {"uncompressed_size", [](Manifest& m) { m.entries[1].uncompressed_size = 6; }},
        {"compressed_size", [](Manifest& m) { m.entries[1].compressed_size = 41; }},
        {"offset", [](Manifest& m) { m.entries[2].offset = 57; }},
        {"compression", [](Manifest& m) { m.entries[1].compression = core::Compression::Xz; }},
        {"compression removed", [](Manifest& m) { m.entries[1].compression.reset(); }},
        {"checksum byte", [](Manifest& m) { (*m.entries[2].checksum)[0] ^= 0x40; }},
        {"nonce-prefix byte", [](Manifest& m) { m.entries[1].encryption->nonce_prefix[15] ^= 1; }},
        {"entry encryption removed", [](Manifest& m) { m.entries[2].encryption.reset(); }},
        {"entries reordered", [](Manifest& m) { std::swap(m.entries[1], m.entries[2]); }},
        {"entry removed", [](Manifest& m) { m.entries.pop_back(); }},
        {"entry added", [](Manifest& m) { m.entries.push_back(m.entries[0]); }},
    };
    const SecretKey key = test_key(1);
    const Manifest original = authenticated_sample(key);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Manifest changed = original;
        c.change(changed);
        // This guards against a change that leaves the manifest equal, which would pass
        // verification and hide a missing case.
        ASSERT_NE(changed, original);
        // Every kind of tampering yields the same kind and text as a wrong key, as the check after
        // the loop shows.
        expect_error(core::verify_manifest_authentication(changed, key), ErrorKind::InvalidPassword,
                     "invalid password or corrupted encrypted data");
    }
    // A wrong password gives a different key and looks the same.
    expect_error(core::verify_manifest_authentication(original, test_key(2)), ErrorKind::InvalidPassword,
                 "invalid password or corrupted encrypted data");
}

TEST(ManifestProtection, MissingRecords) {
    const SecretKey key = test_key(1);
    Manifest no_value = authenticated_sample(key);
    no_value.encryption->manifest_authentication.reset();
    expect_error(core::verify_manifest_authentication(no_value, key), ErrorKind::InvalidEncryptionMetadata,
                 "invalid encryption metadata: encrypted archive is missing manifest authentication");

    Manifest no_encryption = authenticated_sample(key);
    no_encryption.encryption.reset();
    const std::string missing = "invalid encryption metadata: encrypted manifest metadata is missing";
    expect_error(core::verify_manifest_authentication(no_encryption, key), ErrorKind::InvalidEncryptionMetadata,
                 missing);
    // compute_manifest_authentication reports the same missing-record message as verify.
    auto computed = core::compute_manifest_authentication(no_encryption, key);
    ASSERT_FALSE(computed.has_value());
    EXPECT_EQ(computed.error().message(), missing);
    // The copy shows that the failed authenticate_manifest leaves the manifest as it was.
    const Manifest before = no_encryption;
    expect_error(core::authenticate_manifest(no_encryption, key), ErrorKind::InvalidEncryptionMetadata, missing);
    EXPECT_EQ(no_encryption, before);
}

TEST(ManifestProtection, EncodingFailureLeavesTheManifestUnchanged) {
    const SecretKey key = test_key(1);
    Manifest m = sample_manifest();
    // 0xFF never occurs in UTF-8, so encoding the path fails with ErrorKind::Manifest before any
    // value can be stored.
    m.entries[1].path = "bad\xFF";
    const Manifest before = m;
    auto sealed = core::authenticate_manifest(m, key);
    ASSERT_FALSE(sealed.has_value());
    EXPECT_EQ(sealed.error().kind(), ErrorKind::Manifest);
    EXPECT_EQ(m, before);
}

// A manifest written by another encoder: maps in reverse key order, each with
// an extra key no reader knows. Only the decoded content is authenticated.
class ReorderedEncoder {
public:
    // Each map head counts key/value pairs and must match what follows, or the decoder misreads
    // the rest. Here 4 = entries, comment, encryption, version.
    std::vector<std::uint8_t> encode(const Manifest& m) {
        w_.map_head(4);
        w_.text("entries");
        w_.array_head(m.entries.size());
        for (const auto& e : m.entries) entry(e);
        w_.text("comment");
        w_.text("written elsewhere");
        w_.text("encryption");
        encryption(*m.encryption);
        w_.text("version");
        w_.unsigned_integer(m.version);
        return w_.take();
    }

private:
    // Bytes are written as an array of unsigned integers; the test shows the decoder still accepts
    // them.
    void bytes(std::span<const std::uint8_t> b) {
        w_.array_head(b.size());
        for (auto v : b) w_.unsigned_integer(v);
    }
    // Writes one key plus an array value [1, null], which counts as a single pair in the enclosing
    // map head.
    void unknown() {
        w_.text("x-unknown");
        w_.array_head(2);
        w_.unsigned_integer(1);
        w_.null();
    }
    // It dereferences manifest_authentication, so only an authenticated manifest can be passed. It
    // writes 4 pairs: manifest-authentication, x-unknown, kdf, algorithm. kdf holds one pair whose
    // value has 4 pairs.
    void encryption(const core::ArchiveEncryption& e) {
        w_.map_head(4);
        w_.text("manifest-authentication");
        bytes(*e.manifest_authentication);
        unknown();
        w_.text("kdf");
        w_.map_head(1);
        w_.text("argon2id");
        w_.map_head(4);
        w_.text("parallelism");
        w_.unsigned_integer(e.kdf.parallelism);
        w_.text("iterations");
        w_.unsigned_integer(e.kdf.iterations);
        w_.text("memory_kib");
        w_.unsigned_integer(e.kdf.memory_kib);
        w_.text("salt");
        bytes(e.kdf.salt);
        w_.text("algorithm");
        w_.text("x-cha-cha20-poly1305");
    }
    void entry(const ManifestEntry& e) {
        // 11 pairs are always written: checksum, compression, x-unknown, offset, the two sizes,
        // executable, readonly, modified_unix_seconds, kind, path. Entry encryption adds one more.
        w_.map_head(11 + (e.encryption ? 1 : 0));
        if (e.encryption) {
            w_.text("encryption");
            w_.map_head(1);
            w_.text("nonce-prefix");
            bytes(e.encryption->nonce_prefix);
        }
        w_.text("checksum");
        // Absent optional fields are written as null rather than omitted, so the pair count above
        // stays fixed.
        e.checksum ? bytes(*e.checksum) : w_.null();
        w_.text("compression");
        e.compression ? w_.text(core::compression_text(*e.compression)) : w_.null();
        unknown();
        w_.text("offset");
        w_.unsigned_integer(e.offset);
        w_.text("compressed_size");
        w_.unsigned_integer(e.compressed_size);
        w_.text("uncompressed_size");
        w_.unsigned_integer(e.uncompressed_size);
        w_.text("executable");
        w_.boolean(e.executable);
        w_.text("readonly");
        w_.boolean(e.readonly);
        w_.text("modified_unix_seconds");
        e.modified_unix_seconds ? w_.integer(*e.modified_unix_seconds) : w_.null();
        w_.text("kind");
        w_.text(core::entry_kind_text(e.kind));
        w_.text("path");
        w_.text(e.path);
    }

    // Output accumulates in w_ until take(); the test builds a fresh encoder for its one encode
    // call.
    cbor::Writer w_;
};

TEST(ManifestProtection, OtherKeyOrderAndUnknownKeysStillVerify) {
    const SecretKey key = test_key(1);
    const Manifest original = authenticated_sample(key);
    const std::vector<std::uint8_t> stored = ReorderedEncoder().encode(original);
    // This confirms the stored bytes really differ from the canonical encoding, so the test
    // exercises another byte layout.
    ASSERT_NE(stored, *core::encode_manifest(original));

    auto decoded = core::decode_manifest(stored);
    ASSERT_TRUE(decoded.has_value()) << decoded.error().message();
    ASSERT_EQ(*decoded, original);
    EXPECT_TRUE(core::verify_manifest_authentication(*decoded, key).has_value());
}

}  // namespace
