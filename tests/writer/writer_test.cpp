#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "orvanta/platform/fault_injection.hpp"
#include "writer_fixtures.hpp"

namespace {

using namespace orvanta::core;
using orvanta::test::paths_of;
using orvanta::test::read_bytes;
using orvanta::test::RefusalCase;
using orvanta::test::reopen;
using orvanta::test::TempDir;
using orvanta::test::write_file;
namespace fs = std::filesystem;

TEST(Writer, EntryOrderIsInputOrderThenSortedDepthFirst) {
    TempDir dir;
    fs::create_directories(dir / "data/docs/sub");
    write_file(dir / "data/docs/a.txt", "alpha");
    write_file(dir / "data/docs/B.txt", "bravo");
    write_file(dir / "data/docs/sub/c.txt", "charlie");
    write_file(dir / "data/notes.txt", "notes");
    const auto out = dir / "out.orv";

    auto written = create_archive(out, {dir / "data/docs", dir / "data/notes.txt"}, {});
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(paths_of(*written), (std::vector<std::string>{"docs", "docs/B.txt", "docs/a.txt", "docs/sub",
                                                             "docs/sub/c.txt", "notes.txt"}));

    // File data lies back to back from the end of the header; directories have none.
    std::uint64_t next = 16;
    for (const auto& e : written->entries) {
        if (e.kind == EntryKind::Directory) {
            EXPECT_EQ(e.offset, 0u);
            EXPECT_EQ(e.compressed_size, 0u);
            EXPECT_FALSE(e.compression || e.checksum || e.encryption);
            continue;
        }
        EXPECT_EQ(e.offset, next) << e.path;
        EXPECT_EQ(e.compression, Compression::Zstd);
        ASSERT_TRUE(e.checksum);
        next += e.compressed_size;
    }
    EXPECT_EQ(written->entries[1].checksum, blake3(std::vector<std::uint8_t>{'b', 'r', 'a', 'v', 'o'}));
    EXPECT_EQ(written->entries[2].uncompressed_size, 5u);

    auto reread = reopen(out);
    ASSERT_TRUE(reread) << reread.error().message();
    EXPECT_EQ(*reread, *written);
    // The manifest starts right after the last file's data.
    const auto bytes = read_bytes(out);
    EXPECT_EQ(bytes.size(), next + encode_manifest(*written)->size() + 56);
}

TEST(Writer, RelativeInputKeepsItsWholePath) {
    TempDir dir;
    fs::create_directories(dir / "data/docs");
    write_file(dir / "data/docs/a.txt", "a");
    const auto out = dir / "out.orv";
    const auto old = fs::current_path();
    fs::current_path(dir.path());
    auto written = create_archive(out, {"data/docs"}, {});
    fs::current_path(old);
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(paths_of(*written), (std::vector<std::string>{"data/docs", "data/docs/a.txt"}));
}



TEST(Writer, ListingRefusalsCreateNothing) {
    const std::string not_found =
        orvanta::platform::IoError::from_os(orvanta::platform::fault::os_code_for(ENOENT)).message();
    orvanta::test::expect_refused_without_output({
        {"no inputs", [](const TempDir&) { return std::vector<fs::path>{}; }, ErrorKind::InvalidArchive,
         "archive is invalid: at least one input path is required"},
        {"same root name twice",
         [](const TempDir& d) {
             fs::create_directories(d / "x/docs");
             fs::create_directories(d / "y/docs");
             return std::vector<fs::path>{d / "x/docs", d / "y/docs"};
         },
         ErrorKind::DuplicateEntryPath, "duplicate archive entry path `docs`"},
        // b, a, b, a: the second "b" is listed before the second "a".
        {"earliest repeat of several",
         [](const TempDir& d) {
             for (const char* dir : {"p/b", "q/a", "r/b", "s/a"}) fs::create_directories(d / dir);
             return std::vector<fs::path>{d / "p/b", d / "q/a", d / "r/b", d / "s/a"};
         },
         ErrorKind::DuplicateEntryPath, "duplicate archive entry path `b`"},
        // "/" on posix, the drive's root (C:\) on Windows.
        {"root only", [](const TempDir& d) { return std::vector<fs::path>{d.path().root_path()}; },
         ErrorKind::MissingFileName, ""},
        {"absolute ending in ..",
         [](const TempDir& d) { return std::vector<fs::path>{d / "x/.."}; }, ErrorKind::MissingFileName, ""},
        {"relative parent reference", [](const TempDir&) { return std::vector<fs::path>{"../x"}; },
         ErrorKind::UnsafePath, "unsafe archive path `../x`"},
        {"missing input", [](const TempDir& d) { return std::vector<fs::path>{d / "missing"}; }, ErrorKind::Io,
         "I/O error: " + not_found},
    });
}

TEST(Writer, ExistingOutputIsLeftUntouched) {
    TempDir dir;
    write_file(dir / "in.txt", "data");
    write_file(dir / "out.orv", "precious");
    auto written = create_archive(dir / "out.orv", {dir / "in.txt"}, {});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), ErrorKind::OutputPathExists);
    EXPECT_EQ(orvanta::test::read_file(dir / "out.orv"), "precious");
}


TEST(Writer, ReadOnlyAttributeIsRecorded) {
    TempDir dir;
    write_file(dir / "ro.txt", "r");
    fs::permissions(dir / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
    auto written = create_archive(dir / "out.orv", {dir / "ro.txt"}, {});
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_TRUE(written->entries[0].readonly);
    EXPECT_FALSE(written->entries[0].executable);
}

TEST(Writer, XzLevelAboveNineFailsAtTheFirstFileAndLeavesNoArchive) {
    TempDir dir;
    write_file(dir / "a.txt", "a");
    WriteOptions options;
    options.compression = Compression::Xz;
    options.level = 10;
    auto written = create_archive(dir / "out.orv", {dir / "a.txt"}, std::move(options));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "invalid compression level 10 for xz");
    ASSERT_TRUE(fs::exists(dir / "out.orv"));  // created, but without a footer
    EXPECT_FALSE(reopen(dir / "out.orv"));
}


TEST(Writer, EncryptedArchiveCarriesSaltNoncesAndAuthentication) {
    TempDir dir;
    fs::create_directories(dir / "in/sub");
    write_file(dir / "in/a.txt", "alpha");
    write_file(dir / "in/sub/b.txt", std::string(200000, 'b'));
    WriteOptions options;
    options.password = SecretBytes(std::string_view("correct horse"));
    auto written = create_archive(dir / "out.orv", {dir / "in"}, std::move(options));
    ASSERT_TRUE(written) << written.error().message();
    ASSERT_TRUE(written->encryption);
    EXPECT_TRUE(written->encryption->manifest_authentication);
    EXPECT_EQ(written->encryption->kdf.memory_kib, 19456u);
    EXPECT_EQ(written->encryption->kdf.iterations, 2u);
    EXPECT_EQ(written->encryption->kdf.parallelism, 1u);

    std::vector<NoncePrefix> prefixes;
    for (const auto& e : written->entries) {
        if (e.kind == EntryKind::Directory) {
            EXPECT_FALSE(e.encryption) << e.path;
            continue;
        }
        ASSERT_TRUE(e.encryption) << e.path;
        prefixes.push_back(e.encryption->nonce_prefix);
        // Sealed frames add 20 bytes per started 64 KiB of compressed data.
        EXPECT_GT(e.compressed_size, 20u);
    }
    ASSERT_EQ(prefixes.size(), 2u);
    EXPECT_NE(prefixes[0], prefixes[1]);

    auto reread = reopen(dir / "out.orv");
    ASSERT_TRUE(reread) << reread.error().message();
    EXPECT_EQ(*reread, *written);
}

TEST(Writer, TwoEncryptedArchivesGetDifferentSalts) {
    TempDir dir;
    write_file(dir / "a.txt", "a");
    WriteOptions first, second;
    first.password = SecretBytes(std::string_view("pw"));
    second.password = SecretBytes(std::string_view("pw"));
    auto one = create_archive(dir / "1.orv", {dir / "a.txt"}, std::move(first));
    auto two = create_archive(dir / "2.orv", {dir / "a.txt"}, std::move(second));
    ASSERT_TRUE(one && two);
    EXPECT_NE(one->encryption->kdf.salt, two->encryption->kdf.salt);
}

}  // namespace
