#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "orvanta/core/format/container.hpp"
#include "orvanta/core/writer.hpp"
#include "orvanta/platform/file.hpp"
#include "support/test_support.hpp"

namespace {

using namespace orvanta::core;
using orvanta::test::read_bytes;
using orvanta::test::TempDir;
using orvanta::test::write_file;
namespace fs = std::filesystem;

Result<Manifest> reopen(const fs::path& archive) {
    auto file = orvanta::platform::File::open_read(archive);
    if (!file) return std::unexpected(Error(file.error()));
    return read_manifest_frame(*file);
}

std::vector<std::string> paths_of(const Manifest& m) {
    std::vector<std::string> out;
    for (const auto& e : m.entries) out.push_back(e.path);
    return out;
}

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

TEST(Writer, OnlyALinkGivesTheEmptyArchive) {
    TempDir dir;
    write_file(dir / "target.txt", "x");
    fs::create_symlink(dir / "target.txt", dir / "link");
    auto written = create_archive(dir / "out.orv", {dir / "link"}, {});
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_TRUE(written->entries.empty());
    // The whole file: header, a manifest of "version" 1 and no entries, footer.
    EXPECT_EQ(read_bytes(dir / "out.orv"), orvanta::test::from_hex("4F 52 56 41 4E 54 41 00 01 00 00 00 10 00 00 00"
                                                                   "A2 67 76 65 72 73 69 6F 6E 01 67 65 6E 74 72 69"
                                                                   "65 73 80 10 00 00 00 00 00 00 00 13 00 00 00 00"
                                                                   "00 00 00 C1 31 B4 88 97 2D 73 CA E1 04 29 60 49"
                                                                   "36 AA F2 7D 78 D2 CF 9F F7 34 2D 41 0C 0E 78 94"
                                                                   "5E 43 DF 4F 52 56 46 4F 4F 54 21"));
}

TEST(Writer, FolderHoldingOnlyALinkGivesOneDirectoryEntry) {
    TempDir dir;
    fs::create_directories(dir / "box");
    fs::create_directory_symlink(dir.path(), dir / "box/loop");
    auto written = create_archive(dir / "out.orv", {dir / "box"}, {});
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(paths_of(*written), std::vector<std::string>{"box"});
}

struct RefusalCase {
    const char* name;
    std::function<std::vector<fs::path>(const TempDir&)> inputs;
    ErrorKind kind;
    std::string message;
};

TEST(Writer, ListingRefusalsCreateNothing) {
    const std::vector<RefusalCase> cases = {
        {"no inputs", [](const TempDir&) { return std::vector<fs::path>{}; }, ErrorKind::InvalidArchive,
         "archive is invalid: at least one input path is required"},
        {"same root name twice",
         [](const TempDir& d) {
             fs::create_directories(d / "x/docs");
             fs::create_directories(d / "y/docs");
             return std::vector<fs::path>{d / "x/docs", d / "y/docs"};
         },
         ErrorKind::DuplicateEntryPath, "duplicate archive entry path `docs`"},
        {"root only", [](const TempDir&) { return std::vector<fs::path>{"/"}; }, ErrorKind::MissingFileName,
         "input path is missing a file name: \"/\""},
        {"absolute ending in ..",
         [](const TempDir& d) { return std::vector<fs::path>{d / "x/.."}; }, ErrorKind::MissingFileName, ""},
        {"relative parent reference", [](const TempDir&) { return std::vector<fs::path>{"../x"}; },
         ErrorKind::UnsafePath, "unsafe archive path `../x`"},
        {"colon in a name below a folder",
         [](const TempDir& d) {
             fs::create_directories(d / "in");
             write_file(d / "in/a:b", "");
             return std::vector<fs::path>{d / "in"};
         },
         ErrorKind::UnsafePath, "unsafe archive path `a:b`"},
        {"name that is not UTF-8",
         [](const TempDir& d) {
             fs::create_directories(d / "in");
             write_file(d / "in/bad\xff", "");
             return std::vector<fs::path>{d / "in"};
         },
         ErrorKind::NonUtf8Path, "path is not valid UTF-8: \"in/bad\\xFF\""},
        {"missing input", [](const TempDir& d) { return std::vector<fs::path>{d / "missing"}; }, ErrorKind::Io,
         "I/O error: No such file or directory (os error 2)"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto out = dir / "out.orv";
        auto written = create_archive(out, c.inputs(dir), {});
        ASSERT_FALSE(written) << c.name;
        EXPECT_EQ(written.error().kind(), c.kind) << c.name << ": " << written.error().message();
        if (!c.message.empty()) {
            EXPECT_EQ(written.error().message(), c.message) << c.name;
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(out))) << c.name;
    }
}

TEST(Writer, ExistingOutputIsLeftUntouched) {
    TempDir dir;
    write_file(dir / "in.txt", "data");
    write_file(dir / "out.orv", "precious");
    auto written = create_archive(dir / "out.orv", {dir / "in.txt"}, {});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), ErrorKind::OutputPathExists);
    EXPECT_EQ(orvanta::test::read_file(dir / "out.orv"), "precious");

    // A dangling link at the output name is not followed either.
    fs::create_symlink(dir / "nowhere", dir / "link.orv");
    auto through_link = create_archive(dir / "link.orv", {dir / "in.txt"}, {});
    ASSERT_FALSE(through_link);
    EXPECT_EQ(through_link.error().kind(), ErrorKind::OutputPathExists);
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

TEST(Writer, TimesBefore1970AreNotRecordedAndFractionsAreDropped) {
    TempDir dir;
    write_file(dir / "old.txt", "o");
    write_file(dir / "epoch.txt", "e");
    const timespec old_times[2] = {{0, UTIME_OMIT}, {-86400, 0}};
    const timespec epoch_times[2] = {{0, UTIME_OMIT}, {0, 900000000}};
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "old.txt").c_str(), old_times, 0), 0);
    ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "epoch.txt").c_str(), epoch_times, 0), 0);
    auto written = create_archive(dir / "out.orv", {dir / "old.txt", dir / "epoch.txt"}, {});
    ASSERT_TRUE(written) << written.error().message();
    EXPECT_EQ(written->entries[0].modified_unix_seconds, std::nullopt);
    EXPECT_EQ(written->entries[1].modified_unix_seconds, 0);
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

TEST(Writer, UnreadableFileLeavesAPartialArchiveThatNeverOpens) {
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempDir dir;
    fs::create_directories(dir / "in");
    write_file(dir / "in/a.txt", std::string(100000, 'a'));
    write_file(dir / "in/b.txt", "secret");
    fs::permissions(dir / "in/b.txt", fs::perms::none);
    auto written = create_archive(dir / "out.orv", {dir / "in"}, {});
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().kind(), ErrorKind::Io);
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

// Files under /proc report a size of 0 but yield content when read: a file
// whose length changes between listing and writing.
TEST(Writer, FileThatChangesSizeWhileArchived) {
    TempDir dir;
    const fs::path changing = "/proc/self/status";
    if (!fs::exists(changing)) GTEST_SKIP();

    auto plain = create_archive(dir / "plain.orv", {changing}, {});
    ASSERT_TRUE(plain) << plain.error().message();
    EXPECT_GT(plain->entries[0].uncompressed_size, 0u);  // every byte read is stored

    WriteOptions options;
    options.password = SecretBytes(std::string_view("pw"));
    auto sealed = create_archive(dir / "sealed.orv", {changing}, std::move(options));
    ASSERT_FALSE(sealed);
    EXPECT_EQ(sealed.error().message(), "archive is invalid: file `status` changed size while it was archived");
    EXPECT_FALSE(reopen(dir / "sealed.orv"));
}

}  // namespace
