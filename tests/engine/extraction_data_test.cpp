// What extraction lets through: declared sizes, damaged and truncated data,
// passwords, tampered manifests and entries without their metadata.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include "engine_fixtures.hpp"
#include "orvanta/core/crypto/frames.hpp"
#include "orvanta/core/extraction.hpp"
#include "orvanta/core/reader.hpp"
#include "orvanta/platform/memory_reader.hpp"

namespace orvanta::test {
namespace {

using core::EntryExtractor;

// Decodes entry 0 of a built archive into memory, as extraction would into
// its temporary file.
struct Decoded {
    // Success, or the first error decode_verified returned for the entry.
    core::Result<void> result;
    // Every byte handed to the writer before the result, so a test can check how much of a refused
    // entry had already reached the target.
    std::vector<std::uint8_t> written;
};

// Builds the whole archive, takes entry 0 from its manifest and decodes it with a fresh
// EntryExtractor; without a password the key stays empty, so an encrypted entry fails for lack of
// a key.
Decoded decode_first(const ArchiveBuilder& builder, const std::function<void(ManifestEntry&)>& change = {},
                     std::optional<std::string> password = std::nullopt) {
    platform::MemoryReader archive(builder.bytes());
    // A copy: change edits only the entry given to the extractor, while the archive bytes and
    // their stored manifest stay as built, so a test can lie about one field and see whether
    // decoding catches it.
    ManifestEntry entry = builder.manifest().entries.at(0);
    if (change) change(entry);
    std::optional<core::SecretKey> key;
    if (password) {
        // Unlocks against the builder's manifest; a failed unlock is recorded and decoding goes on
        // without a key.
        auto unlocked = core::unlock_archive(builder.manifest(), core::SecretBytes(*password));
        EXPECT_TRUE(unlocked);
        if (unlocked) key = **unlocked;
    }
    EntryExtractor extractor;
    VectorWriter out;
    auto result = extractor.decode_verified(archive, entry, key, out);
    return {std::move(result), std::move(out.bytes)};
}

// True when part equals the first part.size() characters of whole, each char compared as an
// unsigned byte; e.g. bytes {'a','b'} against "abc" is a prefix, and an empty part is always one.
bool is_prefix(const std::vector<std::uint8_t>& part, std::string_view whole) {
    return part.size() <= whole.size() &&
           std::equal(part.begin(), part.end(), whole.begin(), [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
}

// Larger than one write buffer, so decoded bytes reach the target before the end.
const std::string& big_content() {
    // Built once per test process from seed 7, so every test sees the same 300000 bytes.
    static const std::string content = noise(300000, 7);
    return content;
}

// Each codec must catch a declared size that is one too small or one too large, and still accept
// the exact one.
TEST(ExtractionData, DeclaredSizeOffByOne) {
    for (const Compression compression : {Compression::Zstd, Compression::Xz}) {
        const std::uint64_t size = big_content().size();
        ArchiveBuilder builder(compression);
        builder.add_file("big.bin", big_content());

        // One byte too few declared: the refused chunk never reaches the
        // target, and the error names declared + 1, not the true length.
        const Decoded shorter = decode_first(builder, [](ManifestEntry& e) { --e.uncompressed_size; });
        ASSERT_FALSE(shorter.result);
        EXPECT_EQ(shorter.result.error(), Error::size_mismatch("big.bin", size - 1, size));
        // At most the declared bytes reached the writer, and those it got are the true start of
        // the content.
        EXPECT_LE(shorter.written.size(), size - 1);
        EXPECT_TRUE(is_prefix(shorter.written, big_content()));

        // One byte too many declared: the data ends first, so the error pairs declared size + 1
        // with the true length.
        const Decoded longer = decode_first(builder, [](ManifestEntry& e) { ++e.uncompressed_size; });
        ASSERT_FALSE(longer.result);
        EXPECT_EQ(longer.result.error(), Error::size_mismatch("big.bin", size + 1, size));

        // Unchanged entry: the check passes and the whole content arrives intact.
        const Decoded exact = decode_first(builder);
        ASSERT_TRUE(exact.result) << exact.result.error().message();
        EXPECT_TRUE(exact.written.size() == size && is_prefix(exact.written, big_content()));
    }
}

// If the check added one to the declared size to find an overrun, the largest value would wrap to
// 0; the error must keep the maximum and report the true 3.
TEST(ExtractionData, DeclaredSizeAtTheLargestValueDoesNotWrap) {
    ArchiveBuilder builder;
    builder.add_file("a", "abc");
    const Decoded decoded = decode_first(builder, [](ManifestEntry& e) {
        e.uncompressed_size = std::numeric_limits<std::uint64_t>::max();
    });
    ASSERT_FALSE(decoded.result);
    EXPECT_EQ(decoded.result.error(), Error::size_mismatch("a", std::numeric_limits<std::uint64_t>::max(), 3));
}

// A small stored entry that decodes to 100 MB: the first chunk over the
// declared 10 bytes ends it.
TEST(ExtractionData, DecompressionBombIsStoppedAtTheDeclaredSize) {
    // 100u << 20 is 104857600 zero bytes, which compress to very little.
    const std::string hundred_mb(100u << 20, '\0');
    for (const Compression compression : {Compression::Zstd, Compression::Xz}) {
        // The fastest presets: only the decoded size matters here.
        ArchiveBuilder builder(compression, compression == Compression::Xz ? 0 : 1);
        ManifestEntry& entry = builder.add_file("bomb.bin", hundred_mb);
        // Guards the premise: the stored entry must be far smaller than what it decodes to.
        ASSERT_LT(entry.compressed_size, 100'000u);
        // Lowered after compression, so the stored data still decodes to the full 100 MB; the
        // expected 11 below is declared + 1, as in the off-by-one test.
        entry.uncompressed_size = 10;

        const Decoded decoded = decode_first(builder);
        ASSERT_FALSE(decoded.result);
        EXPECT_EQ(decoded.result.error(), Error::size_mismatch("bomb.bin", 10, 11));
        // The writer never received more than the declared 10 bytes.
        EXPECT_LE(decoded.written.size(), 10u);

        // Through a full extraction the same error comes back and dest stays empty: no partial
        // file and no temporary file.
        Sandbox box;
        const auto result = box.extract(builder);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), Error::size_mismatch("bomb.bin", 10, 11));
        EXPECT_TRUE(fs::is_empty(box.dest()));
        box.expect_contained();
    }
}

// One way of damaging an entry's stored bytes or its manifest fields, with the message expected.
struct DamageCase {
    const char* name;
    Compression compression;
    bool encrypted;
    std::function<void(ArchiveBuilder&, ManifestEntry&)> damage;
    // Used for damage whose exact decoder error is not fixed.
    std::string message;  // empty: any of Io, SizeMismatch, IntegrityMismatch
};

// Lets googletest print a case by its name rather than as raw struct bytes.
void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class DamagedData : public ::testing::TestWithParam<DamageCase> {};

// Damaged stored bytes never reach the final name, whatever they decode to.
TEST_P(DamagedData, IsRefusedAndLeavesNothing) {
    const DamageCase& c = GetParam();
    ArchiveBuilder builder(c.compression);
    if (c.encrypted) builder.encrypt("pw");
    // The intact entry before the victim shows that an earlier entry is kept when a later one is
    // refused.
    builder.add_file("first.txt", "stays");
    ManifestEntry& entry = builder.add_file("victim.bin", big_content());
    // damage gets both builder and entry: it can flip stored bytes through data() or edit the
    // entry's fields, which the manifest then carries.
    c.damage(builder, entry);

    Sandbox box;
    // The password is passed only for encrypted cases, so unencrypted ones take the path with no
    // key.
    const auto result = box.extract(builder, false, c.encrypted ? std::optional<std::string>("pw") : std::nullopt);
    ASSERT_FALSE(result);
    if (c.message.empty()) {
        const ErrorKind kind = result.error().kind();
        EXPECT_TRUE(kind == ErrorKind::Io || kind == ErrorKind::SizeMismatch || kind == ErrorKind::IntegrityMismatch)
            << result.error().message();
    } else {
        EXPECT_EQ(result.error().message(), c.message);
    }
    EXPECT_FALSE(fs::exists(box.dest() / "victim.bin"));
    EXPECT_EQ(read_file(box.dest() / "first.txt"), "stays");
    box.expect_contained();
}

// XOR with 0x55 always changes the byte; e.offset is an index into the builder's data(), the
// buffer that starts with the header.
void flip(ArchiveBuilder& b, const ManifestEntry& e, std::uint64_t at) { b.data()[e.offset + at] ^= 0x55; }

INSTANTIATE_TEST_SUITE_P(
    Extraction, DamagedData,
    ::testing::Values(
        // Poorly compressible content is stored in raw blocks and zstd frames
        // carry no content checksum here: a flipped byte decodes to other bytes.
        DamageCase{"ZstdRawByteFlipped", Compression::Zstd, false,
                   [](auto& b, auto& e) { flip(b, e, e.compressed_size / 2); },
                   "integrity check failed for `victim.bin`"},
        DamageCase{"ZstdFrameHeaderFlipped", Compression::Zstd, false, [](auto& b, auto& e) { flip(b, e, 0); }, ""},
        DamageCase{"ZstdCut", Compression::Zstd, false, [](auto&, auto& e) { e.compressed_size -= 5; },
                   "I/O error: incomplete frame"},
        DamageCase{"ZstdRangePastEnd", Compression::Zstd, false,
                   [](auto&, auto& e) { e.offset += 1'000'000'000; }, "I/O error: incomplete frame"},
        DamageCase{"XzByteFlipped", Compression::Xz, false, [](auto& b, auto& e) { flip(b, e, e.compressed_size / 2); },
                   ""},
        DamageCase{"XzCut", Compression::Xz, false, [](auto&, auto& e) { e.compressed_size -= 5; },
                   "I/O error: premature eof"},
        DamageCase{"ZstdDataDeclaredXz", Compression::Zstd, false,
                   [](auto&, auto& e) { e.compression = Compression::Xz; },
                   "I/O error: stream/file format not recognized"},
        // Encrypted: every frame is authenticated before the decoder sees it.
        DamageCase{"EncryptedCiphertextFlipped", Compression::Zstd, true,
                   [](auto& b, auto& e) { flip(b, e, 100); }, "invalid password or corrupted encrypted data"},
        DamageCase{"EncryptedTagFlipped", Compression::Zstd, true,
                   [](auto& b, auto& e) { flip(b, e, e.compressed_size - 1); },
                   "invalid password or corrupted encrypted data"},
        DamageCase{"EncryptedLengthField", Compression::Zstd, true,
                   [](auto& b, auto& e) { b.data()[e.offset + 3] = 0x7F; },
                   "I/O error: invalid encrypted archive frame length"},
        DamageCase{"EncryptedCutInsideFrame", Compression::Zstd, true,
                   [](auto&, auto& e) { e.compressed_size -= 10; }, "I/O error: failed to fill whole buffer"},
        DamageCase{"EncryptedLastFrameMissing", Compression::Xz, true,
                   [](auto&, auto& e) {
                       // Ends cleanly at a frame boundary: the decoder finds its stream cut.
                       e.compressed_size = core::kFramePlaintextSize + core::kFrameOverhead;
                   },
                   "I/O error: premature eof"}),
    [](const auto& info) { return std::string(info.param.name); });

// No password, a wrong one, or one differing only in case all leave dest empty; then the right one
// extracts everything.
TEST(ExtractionData, WrongOrMissingPasswordWritesNothing) {
    ArchiveBuilder builder;
    builder.encrypt("right");
    builder.add_directory("d");
    builder.add_file("d/x.txt", "secret");
    builder.add_file("y.txt", "secret too");
    struct Case {
        std::optional<std::string> password;
        std::string message;
    };
    const Case cases[] = {
        {std::nullopt, "archive is encrypted; password is required"},
        {"wrong", "invalid password or corrupted encrypted data"},
        {"Right", "invalid password or corrupted encrypted data"},
    };
    for (const Case& c : cases) {
        Sandbox box;
        const auto result = box.extract(builder, false, c.password);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), c.message);
        EXPECT_TRUE(fs::is_empty(box.dest()));
        box.expect_contained();
    }
    Sandbox box;
    const auto result = box.extract(builder, false, "right");
    ASSERT_TRUE(result) << message_of(result);
    // Two files and one directory entry.
    EXPECT_EQ(*result, (core::ExtractSummary{2, 1}));
    EXPECT_EQ(read_file(box.dest() / "d" / "x.txt"), "secret");
}

// Any change to the authenticated manifest, with the footer checksum made to
// match, is caught by the right password before anything is written.
TEST(ExtractionData, TamperedEncryptedManifest) {
    ArchiveBuilder builder;
    builder.encrypt("pw");
    builder.add_directory("d");
    builder.add_file("d/a.txt", "alpha");
    builder.add_file("b.txt", "beta");
    // Each change runs after authentication with the footer checksum made to match, so only the
    // manifest's authentication can catch it; entry 0 is the directory d.
    const std::pair<const char*, std::function<void(Manifest&)>> changes[] = {
        {"readonly", [](Manifest& m) { m.entries[1].readonly = true; }},
        {"time", [](Manifest& m) { m.entries[1].modified_unix_seconds = 0; }},
        {"offset", [](Manifest& m) { m.entries[2].offset += 1; }},
        {"size", [](Manifest& m) { m.entries[2].compressed_size -= 1; }},
        {"checksum", [](Manifest& m) { m.entries[2].checksum->at(0) ^= 1; }},
        {"path", [](Manifest& m) { m.entries[2].path = "c.txt"; }},
        {"salt", [](Manifest& m) { m.encryption->kdf.salt[0] ^= 1; }},
        {"entry dropped", [](Manifest& m) { m.entries.pop_back(); }},
        {"directory nonce added", [](Manifest& m) { m.entries[0].encryption = core::EntryEncryption{}; }},
    };
    for (const auto& [name, change] : changes) {
        Sandbox box;
        // The archive is written with the change and extracted from disk as it stands.
        builder.write(box.archive(), change);
        const auto result = box.extract_written(false, "pw");
        ASSERT_FALSE(result) << name;
        // Every change ends as invalid_password, the same error a wrong password gives.
        EXPECT_EQ(result.error(), Error::invalid_password()) << name;
        EXPECT_TRUE(fs::is_empty(box.dest())) << name;
        box.expect_contained();
    }
}

// Entries before the stripped one are extracted, the stripped one ends the run, and the one after
// it is never reached.
TEST(ExtractionData, MissingEntryMetadataEndsAtThatEntry) {
    struct Case {
        std::function<void(ManifestEntry&)> strip;
        std::string message;
    };
    const Case cases[] = {
        {[](ManifestEntry& e) { e.checksum.reset(); }, "entry `c.txt` is missing checksum metadata"},
        {[](ManifestEntry& e) { e.compression.reset(); }, "entry `c.txt` is missing compression metadata"},
        {[](ManifestEntry& e) {
             // Both removed: the message names compression, so that field is checked first.
             e.compression.reset();
             e.checksum.reset();
         },
         "entry `c.txt` is missing compression metadata"},
    };
    for (const Case& c : cases) {
        ArchiveBuilder builder;
        builder.add_file("a.txt", "A");
        builder.add_file("b.txt", "B");
        c.strip(builder.add_file("c.txt", "C"));
        builder.add_file("d.txt", "D");
        Sandbox box;
        const auto result = box.extract(builder);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), c.message);
        EXPECT_EQ(list_tree(box.dest()), (std::vector<std::string>{"a.txt", "b.txt"}));
        box.expect_contained();
    }
}

// An encrypted entry decoded with no key fails with missing_password before writing any byte.
TEST(ExtractionData, EncryptedEntryWithoutKeyNeedsAPassword) {
    ArchiveBuilder builder;
    builder.encrypt("pw");
    builder.add_file("a.txt", "A");
    const Decoded decoded = decode_first(builder);
    ASSERT_FALSE(decoded.result);
    EXPECT_EQ(decoded.result.error(), Error::missing_password());
    EXPECT_TRUE(decoded.written.empty());
}

}  // namespace
}  // namespace orvanta::test
