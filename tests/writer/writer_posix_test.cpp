// Writer cases that need a posix file system: links, permission bits,
// utimensat times, names that are not UTF-8 or hold a colon, and /proc.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "support/long_paths_posix.hpp"
#include "writer_fixtures.hpp"

namespace {

using namespace orvanta::core;
using orvanta::test::paths_of;
using orvanta::test::read_bytes;
using orvanta::test::reopen;
using orvanta::test::TempDir;
using orvanta::test::write_file;
namespace fs = std::filesystem;

TEST(Writer, PosixNamesRefusedWhileListingCreateNothing) {
    orvanta::test::expect_refused_without_output({
        // On Windows "/" is rooted without a drive, so it is taken as a relative input.
        {"root only", [](const TempDir&) { return std::vector<fs::path>{"/"}; }, ErrorKind::MissingFileName,
         "input path is missing a file name: \"/\""},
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
    });
}

// Each object's metadata is read when its folder is listed, but its failure
// must still only count once the walk reaches it: the first faulty object in
// listing order decides the error. A child whose whole path reaches PATH_MAX
// is one the system refuses to query; a name that is not UTF-8 is refused
// once its entry is made.
TEST(Writer, FirstFaultyObjectInListingOrderDecidesTheError) {
    const std::string too_long = orvanta::platform::IoError::from_os(ENAMETOOLONG).message();
    // The input folder "in", deep enough for an overlong child name.
    const auto deep_input = [](const TempDir& d) {
        const fs::path in = orvanta::test::make_deep_folder(d.path()) / "in";
        fs::create_directory(in);
        return in;
    };
    const auto overlong_name = [](const fs::path& in, char letter) {
        return std::string(orvanta::test::name_length_reaching_limit(in), letter);
    };
    orvanta::test::expect_refused_without_output({
        {"bad name below an earlier sibling, then a sibling that cannot be queried",
         [&](const TempDir& d) {
             const fs::path in = deep_input(d);
             fs::create_directory(in / "a");
             write_file(in / "a/bad\xff", "");
             orvanta::test::create_file_in(in, overlong_name(in, 'b'));
             return std::vector<fs::path>{in};
         },
         ErrorKind::NonUtf8Path, "path is not valid UTF-8: \"in/a/bad\\xFF\""},
        {"a sibling that cannot be queried, then a bad name below a later one",
         [&](const TempDir& d) {
             const fs::path in = deep_input(d);
             orvanta::test::create_file_in(in, overlong_name(in, 'a'));
             fs::create_directory(in / "b");
             write_file(in / "b/bad\xff", "");
             return std::vector<fs::path>{in};
         },
         ErrorKind::Io, "I/O error: " + too_long},
    });
}

TEST(Writer, DanglingLinkAtTheOutputIsNotFollowed) {
    TempDir dir;
    write_file(dir / "in.txt", "data");
    fs::create_symlink(dir / "nowhere", dir / "link.orv");
    auto through_link = create_archive(dir / "link.orv", {dir / "in.txt"}, {});
    ASSERT_FALSE(through_link);
    EXPECT_EQ(through_link.error().kind(), ErrorKind::OutputPathExists);
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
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
