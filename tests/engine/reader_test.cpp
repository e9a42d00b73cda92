// The archive reader: opening checks in order, manifest validation, unlocking
// and the bounded stream of one entry's stored bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "engine_fixtures.hpp"
#include "orvanta/core/crypto/key_derivation.hpp"
#include "orvanta/core/format/container.hpp"
#include "orvanta/core/reader.hpp"
#include "orvanta/platform/file.hpp"
#include "orvanta/platform/memory_reader.hpp"

namespace orvanta::test {
namespace {

using core::EntryKind;
using core::open_archive;
using platform::MemoryReader;

// Counts the bytes handed out, to show what opening reads.
class CountingReader final : public platform::SeekableReader {
public:
    // Seek and length pass straight through to the wrapped MemoryReader, so bytes_read counts only
    // bytes actually handed out by read and not ranges skipped by seeking.
    explicit CountingReader(std::vector<std::uint8_t> bytes) : inner_(std::move(bytes)) {}
    platform::IoResult<std::size_t> read(platform::MutableBytes buf) override {
        // A failed read adds nothing; only the count of a successful read is added to the running
        // total.
        auto n = inner_.read(buf);
        if (n) bytes_read += *n;
        return n;
    }
    platform::IoResult<std::uint64_t> seek(std::uint64_t offset) override { return inner_.seek(offset); }
    platform::IoResult<std::uint64_t> length() override { return inner_.length(); }
    // Running total since construction; OpeningReadsOnlyHeaderFooterAndManifest compares it with
    // the header, footer and encoded manifest lengths added together.
    std::uint64_t bytes_read = 0;

private:
    MemoryReader inner_;
};

// The MemoryReader lives only for this call; the manifest is returned by value in the Result, so
// nothing refers back to the reader afterwards.
core::Result<Manifest> open_bytes(std::vector<std::uint8_t> bytes) {
    MemoryReader reader(std::move(bytes));
    return open_archive(reader);
}

// An empty EntryEncryption record is enough for the entry to count as carrying encryption
// metadata; returning the same entry lets a test wrap add_file or add_directory inline.
ManifestEntry& with_encryption(ManifestEntry& entry) {
    entry.encryption = core::EntryEncryption{};
    return entry;
}

// --- Manifest validation ---------------------------------------------------

struct ValidationCase {
    const char* name;
    std::function<void(ArchiveBuilder&)> build;
    // The message is compared exactly, so it must match the reader's wording character for
    // character.
    std::optional<ErrorKind> expected;  // none: opens
    std::string message;
};

// Makes GoogleTest print only the case name, not the bytes of the std::function member.
void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.name; }

class ManifestValidation : public ::testing::TestWithParam<ValidationCase> {};

// On success the entry count must equal the built one, so validation drops no entry; on failure
// both the error kind and the exact message must match.
TEST_P(ManifestValidation, FirstBadEntryDecides) {
    ArchiveBuilder builder;
    GetParam().build(builder);
    const auto opened = open_bytes(builder.bytes());
    if (!GetParam().expected) {
        ASSERT_TRUE(opened) << opened.error().message();
        EXPECT_EQ(opened->entries.size(), builder.manifest().entries.size());
        return;
    }
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind(), *GetParam().expected);
    EXPECT_EQ(opened.error().message(), GetParam().message);
}

// Taken together, these cases pin the check order: entries are checked one by one in archive order
// and the first entry with any problem ends validation, and within one entry the path is checked
// first, then duplication, then encryption metadata.
INSTANTIATE_TEST_SUITE_P(
    Reader, ManifestValidation,
    ::testing::Values(
        ValidationCase{"UnsafeBeforeDuplicate",
                       [](ArchiveBuilder& b) {
                           b.add_file("a", "1");
                           b.add_file("b", "2");
                           // The third entry is unsafe, and the message names only the `..`
                           // component, not the whole path.
                           b.add_file("x/../c", "3");
                           b.add_file("d", "4");
                           // This repeat of "a" would be a duplicate, but validation has already
                           // stopped at the third entry.
                           b.add_file("a", "5");
                       },
                       ErrorKind::UnsafePath, "unsafe archive path `..`"},
        ValidationCase{"DuplicateFiles",
                       [](ArchiveBuilder& b) {
                           b.add_directory("docs");
                           b.add_file("docs/a.txt", "1");
                           b.add_file("docs/a.txt", "2");
                       },
                       ErrorKind::DuplicateEntryPath, "duplicate archive entry path `docs/a.txt`"},
        ValidationCase{"DirectoryAndFileSamePath",
                       [](ArchiveBuilder& b) {
                           // A directory and a file share one set of paths, so the same path under
                           // either kind counts as a duplicate.
                           b.add_directory("same");
                           b.add_file("same", "x");
                       },
                       ErrorKind::DuplicateEntryPath, "duplicate archive entry path `same`"},
        ValidationCase{"EarliestRepeatWinsOverEarliestPath",
                       [](ArchiveBuilder& b) {
                           b.add_file("a", "1");
                           b.add_file("b", "2");
                           // This second "b" is the earliest repeat in entry order, so it is
                           // reported even though "a" was added first and repeats later.
                           b.add_file("b", "3");
                           b.add_file("a", "4");
                       },
                       ErrorKind::DuplicateEntryPath, "duplicate archive entry path `b`"},
        ValidationCase{"DuplicateBeforeLaterUnsafePath",
                       [](ArchiveBuilder& b) {
                           b.add_file("c", "1");
                           b.add_file("c", "2");
                           // Never reached: the repeat of "c" on the second entry ends validation.
                           b.add_file("../d", "3");
                       },
                       ErrorKind::DuplicateEntryPath, "duplicate archive entry path `c`"},
        ValidationCase{"EncryptionFaultBeforeLaterDuplicate",
                       [](ArchiveBuilder& b) {
                           b.add_file("a", "1");
                           // The builder never calls encrypt, so this entry carries encryption
                           // metadata in an archive without an encryption record, and that is
                           // reported before the later repeat of "a".
                           with_encryption(b.add_file("e", "2"));
                           b.add_file("a", "3");
                       },
                       ErrorKind::InvalidEncryptionMetadata,
                       "invalid encryption metadata: entry `e` has encryption metadata but archive encryption is "
                       "missing"},
        ValidationCase{"DuplicateBeforeEncryptionOfSameEntry",
                       [](ArchiveBuilder& b) {
                           b.add_file("a", "1");
                           // The same entry is both a repeat and wrongly encrypted; the duplicate
                           // check comes first within one entry.
                           with_encryption(b.add_file("a", "2"));
                       },
                       ErrorKind::DuplicateEntryPath, "duplicate archive entry path `a`"},
        ValidationCase{"RepeatOfUnsafePathReportsUnsafe",
                       [](ArchiveBuilder& b) {
                           b.add_file("ok", "1");
                           // A backslash makes the path unsafe, and here the message carries the
                           // whole path; the repeat on the next line is never checked.
                           b.add_file("a\\b", "2");
                           b.add_file("a\\b", "3");
                       },
                       ErrorKind::UnsafePath, "unsafe archive path `a\\b`"},
        ValidationCase{"CaseDiffersIsNoDuplicate",
                       [](ArchiveBuilder& b) {
                           // Paths are compared case-sensitively, so these three entries differ
                           // and the archive opens.
                           b.add_file("Docs/a.txt", "1");
                           b.add_file("docs/a.txt", "2");
                           b.add_file("docs/A.txt", "3");
                       },
                       std::nullopt, ""},
        ValidationCase{"LeadingSlashCarriesWholePath", [](ArchiveBuilder& b) { b.add_file("/etc/x", "1"); },
                       ErrorKind::UnsafePath, "unsafe archive path `/etc/x`"},
        ValidationCase{"EntryDataMissingEncryptionRecord",
                       [](ArchiveBuilder& b) { with_encryption(b.add_directory("d")); },
                       ErrorKind::InvalidEncryptionMetadata,
                       "invalid encryption metadata: entry `d` has encryption metadata but archive encryption is "
                       "missing"},
        ValidationCase{"PathCheckedBeforeEncryption",
                       [](ArchiveBuilder& b) { with_encryption(b.add_file("a\\b", "1")); }, ErrorKind::UnsafePath,
                       "unsafe archive path `a\\b`"},
        ValidationCase{"RangePastEndOfFileStillOpens",
                       [](ArchiveBuilder& b) {
                           // Opening checks no entry's data range against the file size; only
                           // reading the stored bytes meets the end, as
                           // StoredStreamYieldsExactlyTheEntryRange shows.
                           auto& e = b.add_file("far", "content");
                           e.offset = 1'000'000'000;
                           e.compressed_size = 1'000'000;
                       },
                       std::nullopt, ""},
        ValidationCase{"MissingCompressionAndChecksumStillOpen",
                       [](ArchiveBuilder& b) {
                           auto& e = b.add_file("bare", "content");
                           // Compression and checksum are optional in the manifest, and opening
                           // does not demand them.
                           e.compression.reset();
                           e.checksum.reset();
                       },
                       std::nullopt, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// In an encrypted archive a file entry without its own encryption record is refused, while a
// directory opens with or without one.
TEST(Reader, EncryptionConsistencyInEncryptedArchive) {
    struct Case {
        EntryKind kind;
        bool entry_encryption;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {EntryKind::File, false, "invalid encryption metadata: file entry `e` is missing encryption metadata"},
        {EntryKind::File, true, std::nullopt},
        {EntryKind::Directory, false, std::nullopt},
        {EntryKind::Directory, true, std::nullopt},
    };
    for (const Case& c : cases) {
        ArchiveBuilder builder;
        builder.encrypt("pw");
        if (c.kind == EntryKind::File) {
            builder.add_file("e", "data");
        } else {
            builder.add_directory("e");
        }
        // The callback edits the manifest that goes into the bytes; entries[0] is the only entry.
        const auto bytes = builder.bytes([&](Manifest& m) {
            if (c.entry_encryption) {
                with_encryption(m.entries[0]);
            } else {
                // Cleared explicitly, so the missing case holds no matter what record the builder
                // set for the entry.
                m.entries[0].encryption.reset();
            }
        });
        const auto opened = open_bytes(bytes);
        if (c.message) {
            ASSERT_FALSE(opened);
            EXPECT_EQ(opened.error().message(), *c.message);
        } else {
            EXPECT_TRUE(opened) << opened.error().message();
        }
    }
}

// --- Frame checks, in order ------------------------------------------------

TEST(Reader, FrameChecksComeFirstAndInOrder) {
    ArchiveBuilder builder;
    builder.add_file("a", "alpha");
    const std::vector<std::uint8_t> good = builder.bytes();
    // Index of the footer's first byte in the undamaged archive; the damage lambdas index relative
    // to it.
    const std::size_t footer = good.size() - core::kFooterLength;

    struct Case {
        const char* name;
        std::function<void(std::vector<std::uint8_t>&)> damage;
        std::string message;
    };
    // Each case starts from a fresh copy and damages one thing, and the messages show the order of
    // checks: overall size, header magic, header version, footer, then the manifest checksum.
    const Case cases[] = {
        {"too small", [](auto& b) { b.resize(71); }, "archive is invalid: archive is too small"},
        {"magic", [](auto& b) { b[7] = 1; }, "invalid archive magic"},
        // A header version error wins over a damaged footer: the header is read first.
        {"header version", [&](auto& b) { b[8] = 2; b[footer + 55] = 0; }, "unsupported archive version 2"},
        {"footer magic", [&](auto& b) { b[footer + 48] = 'X'; }, "invalid archive footer"},
        {"manifest offset 15", [&](auto& b) { b[footer] = 15; }, "invalid archive footer"},
        {"manifest byte flipped", [&](auto& b) { b[footer - 1] ^= 1; }, "manifest checksum does not match footer"},
        {"bytes appended", [](auto& b) { b.push_back(0); }, "invalid archive footer"},
    };
    for (const Case& c : cases) {
        // Copied, so the damage of one case never carries into the next.
        auto bytes = good;
        c.damage(bytes);
        const auto opened = open_bytes(bytes);
        ASSERT_FALSE(opened) << c.name;
        EXPECT_EQ(opened.error().message(), c.message) << c.name;
    }
}

// The entry path is unsafe, yet the error is the manifest version: the version is checked once the
// manifest is decoded and before any entry is validated.
TEST(Reader, ManifestVersionIsCheckedAfterDecoding) {
    ArchiveBuilder builder;
    builder.add_file("x/../y", "unsafe but never looked at");
    const auto opened = open_bytes(builder.bytes([](Manifest& m) { m.version = 2; }));
    ASSERT_FALSE(opened);
    EXPECT_EQ(opened.error().kind(), ErrorKind::UnsupportedVersion);
    // The error also carries the unsupported version number itself, not only its kind.
    EXPECT_EQ(opened.error().version(), 2);
}

// With a 300000-byte entry, the read count equals exactly header plus footer plus the encoded
// manifest length, so opening touches none of the entry data.
TEST(Reader, OpeningReadsOnlyHeaderFooterAndManifest) {
    ArchiveBuilder builder;
    builder.add_file("big", noise(300000, 1));
    const auto bytes = builder.bytes();
    // The encoded size stands for the manifest bytes stored in the archive; it equals them only if
    // the builder stores this same encoding.
    const auto encoded = core::encode_manifest(builder.manifest());
    ASSERT_TRUE(encoded);
    CountingReader reader(bytes);
    const auto opened = open_archive(reader);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(reader.bytes_read, core::kHeaderLength + core::kFooterLength + encoded->size());
    // The builder never called encrypt, so the archive reports itself unencrypted.
    EXPECT_FALSE(core::is_encrypted(*opened));
}

// --- Unlocking ---------------------------------------------------------------

TEST(Reader, UnlockingWithAndWithoutPassword) {
    ArchiveBuilder plain;
    plain.add_file("a", "x");
    ArchiveBuilder sealed;
    sealed.encrypt("right");
    sealed.add_file("a", "x");
    const Manifest plain_manifest = plain.manifest();
    // Unlocking works on a manifest alone, without a reader, so these copies are enough for the
    // cases below.
    const Manifest sealed_manifest = sealed.manifest();

    // Encrypted archives open without a password; only unlocking needs one.
    const auto opened = open_bytes(sealed.bytes());
    ASSERT_TRUE(opened);
    EXPECT_TRUE(core::is_encrypted(*opened));

    struct Case {
        const char* name;
        const Manifest* manifest;
        std::optional<std::string> password;
        std::optional<ErrorKind> error;  // none: unlocks
        bool key;
    };
    // An unset password and an empty one differ: no password on an encrypted archive is
    // MissingPassword, while an empty string is tried and fails as InvalidPassword.
    const Case cases[] = {
        {"plain, no password", &plain_manifest, std::nullopt, std::nullopt, false},
        {"plain, password ignored", &plain_manifest, "anything", std::nullopt, false},
        {"encrypted, no password", &sealed_manifest, std::nullopt, ErrorKind::MissingPassword, false},
        {"encrypted, wrong password", &sealed_manifest, "wrong", ErrorKind::InvalidPassword, false},
        {"encrypted, empty password", &sealed_manifest, "", ErrorKind::InvalidPassword, false},
        {"encrypted, right password", &sealed_manifest, "right", std::nullopt, true},
    };
    for (const Case& c : cases) {
        std::optional<core::SecretBytes> password;
        // Only a present password is wrapped in SecretBytes; an absent one stays nullopt.
        if (c.password) password.emplace(*c.password);
        // The result is an error, or success holding an optional key: a plain archive succeeds
        // with no key, whatever password is given.
        const auto key = core::unlock_archive(*c.manifest, password);
        if (c.error) {
            ASSERT_FALSE(key) << c.name;
            EXPECT_EQ(key.error().kind(), *c.error) << c.name;
            continue;
        }
        ASSERT_TRUE(key) << c.name << ": " << key.error().message();
        EXPECT_EQ(key->has_value(), c.key) << c.name;
    }

    // The key from unlocking must be byte-for-byte the key derived from the same password with the
    // KDF parameters recorded in the manifest.
    const auto key = core::unlock_archive(sealed_manifest, core::SecretBytes(std::string_view("right")));
    ASSERT_TRUE(key && *key);
    const auto expected = core::derive_archive_key(as_bytes("right"), sealed_manifest.encryption->kdf);
    ASSERT_TRUE(expected);
    EXPECT_TRUE(std::ranges::equal((*key)->bytes(), expected->bytes()));
}

TEST(Reader, UnlockingReportsRecordProblems) {
    ArchiveBuilder sealed;
    sealed.encrypt("pw");
    sealed.add_file("a", "x");
    struct Case {
        const char* name;
        std::function<void(Manifest&)> change;
        std::string message;
    };
    // Each case changes the manifest after sealing: a missing authentication record and a memory
    // cost below the allowed minimum are named as metadata problems, while a changed entry fails
    // authentication and reads the same as a wrong password.
    const Case cases[] = {
        {"no authentication", [](Manifest& m) { m.encryption->manifest_authentication.reset(); },
         "invalid encryption metadata: encrypted archive is missing manifest authentication"},
        {"memory cost", [](Manifest& m) { m.encryption->kdf.memory_kib = 7; },
         "invalid encryption metadata: memory cost is too small"},
        {"tampered entry", [](Manifest& m) { m.entries[0].readonly = true; },
         "invalid password or corrupted encrypted data"},
    };
    for (const Case& c : cases) {
        // A fresh manifest for each case, so changes do not pile up.
        Manifest manifest = sealed.manifest();
        c.change(manifest);
        const auto key = core::unlock_archive(manifest, core::SecretBytes(std::string_view("pw")));
        ASSERT_FALSE(key) << c.name;
        EXPECT_EQ(key.error().message(), c.message) << c.name;
    }
}

// --- Entry stored stream --------------------------------------------------------

std::vector<std::uint8_t> read_all(platform::ByteReader& reader, std::size_t chunk) {
    // Reads until a read returns zero bytes; a failed read also stops the loop, after recording a
    // test failure, and returns what was gathered so far.
    std::vector<std::uint8_t> out;
    std::vector<std::uint8_t> buf(chunk);
    for (;;) {
        auto n = reader.read(buf);
        EXPECT_TRUE(n);
        if (!n || *n == 0) return out;
        // Only the n bytes actually returned are appended, not the whole buffer.
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*n));
    }
}

TEST(Reader, StoredStreamYieldsExactlyTheEntryRange) {
    std::vector<std::uint8_t> file(100);
    // Byte i holds value i, so any slice shows exactly which positions were returned.
    for (std::size_t i = 0; i < file.size(); ++i) file[i] = static_cast<std::uint8_t>(i);
    struct Case {
        std::uint64_t offset, size;
        std::size_t expected_first, expected_count;
    };
    // For 90+30 the range would end at 120 but the file ends at 100, so 10 bytes from position 90
    // come back; starting at 200 gives none.
    const Case cases[] = {
        {10, 20, 10, 20},   // inside the file, more data after it
        {90, 30, 90, 10},   // runs past the end: ends early, no error
        {200, 5, 0, 0},     // starts past the end
        {0, 0, 0, 0},       // empty range
    };
    for (const Case& c : cases) {
        // Chunk sizes of 1, 7 and 4096 show the range end is kept whether it falls inside a read,
        // at its edge or far short of the buffer.
        for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
            MemoryReader reader(file);
            ManifestEntry entry;
            entry.offset = c.offset;
            entry.compressed_size = c.size;
            auto stream = core::entry_stored_stream(reader, entry);
            ASSERT_TRUE(stream);
            const auto got = read_all(*stream, chunk);
            const std::vector<std::uint8_t> want(file.begin() + static_cast<std::ptrdiff_t>(c.expected_first),
                                                 file.begin() + static_cast<std::ptrdiff_t>(c.expected_first + c.expected_count));
            EXPECT_EQ(got, want) << c.offset << "+" << c.size << " by " << chunk;
        }
    }
}

// An unopened File cannot seek, so the stream fails when created and the failure is reported as
// Io.
TEST(Reader, StoredStreamSeekFailureIsIo) {
    ManifestEntry entry;
    entry.offset = 5;
    entry.compressed_size = 1;
    platform::File unopened;
    auto stream = core::entry_stored_stream(unopened, entry);
    ASSERT_FALSE(stream);
    EXPECT_EQ(stream.error().kind(), ErrorKind::Io);
}

}  // namespace
}  // namespace orvanta::test
