// Output naming with names only posix file systems give: links (which Wine
// cannot make) and bytes that are not UTF-8 (which Windows reads as ANSI).
#include <gtest/gtest.h>

#include "output_naming_fixtures.hpp"

namespace orvanta::shell {
namespace {

using test::TempDir;
using test::write_file;

// Both paths exist, so only the name is at fault. The message shows the whole path with each byte
// that is not UTF-8 replaced by a replacement character.
TEST(ArchivePathForInputs, SingleInputWithoutUtf8Name) {
    TempDir dir;
    write_file(dir / "bad\xff.txt", "x");
    fs::create_directory(dir / "folder\xfe");
    const std::string shown = dir.path().string();
    expect_rejected(single_input, {
        {"stem not UTF-8", dir / "bad\xff.txt",
         "selected path has no portable file name: " + shown + "/bad\xEF\xBF\xBD.txt"},
        {"folder name not UTF-8", dir / "folder\xfe",
         "selected path has no portable file name: " + shown + "/folder\xEF\xBF\xBD"},
    });
}

// The archive need not exist: only its name is judged, and a lone "\xc3" is a truncated sequence.
TEST(FolderPathForArchive, ArchiveWithoutUtf8Name) {
    TempDir dir;
    const std::string shown = dir.path().string();
    expect_rejected(folder_path_for_archive, {
        {"stem not UTF-8", dir / "\xc3.orv", "archive path has no portable file name: " + shown + "/\xEF\xBF\xBD.orv"},
    });
}

// A link to a file loses its extension like a file (link.txt gives link.orv), a link to a folder
// keeps its whole name like a folder, and a dangling link is named like a missing path, keeping
// its extension.
TEST(ArchivePathForInputs, LinkToAFileCountsAsTheFile) {
    TempDir dir;
    write_file(dir / "target.txt", "x");
    fs::create_symlink("target.txt", dir / "link.txt");
    fs::create_directory(dir / "folder.d");
    fs::create_symlink("folder.d", dir / "folderlink.d");
    fs::create_symlink("nowhere.txt", dir / "dangling.txt");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"link.txt", "link.orv"},
        {"folderlink.d", "folderlink.d.orv"},
        {"dangling.txt", "dangling.txt.orv"},
    };
    for (const auto& [input, expected] : cases) {
        const auto result = archive_path_for_inputs({dir / input});
        ASSERT_TRUE(result.has_value()) << input << ": " << result.error().report_line();
        EXPECT_EQ(*result, dir / expected) << input;
    }
}

// A link whose target is missing does not make the candidate taken, so it is returned unchanged.
TEST(FreeOutputPath, DanglingLinkIsFree) {
    TempDir dir;
    fs::create_symlink("nowhere", dir / "report.orv");
    const auto result = free_output_path(dir / "report.orv");
    ASSERT_TRUE(result.has_value()) << result.error().report_line();
    EXPECT_EQ(*result, dir / "report.orv");
}

// A link whose target exists makes the candidate taken, so the first number is used.
TEST(FreeOutputPath, LinkToAnExistingFileIsTaken) {
    TempDir dir;
    write_file(dir / "target", "x");
    fs::create_symlink("target", dir / "report.orv");
    const auto result = free_output_path(dir / "report.orv");
    ASSERT_TRUE(result.has_value()) << result.error().report_line();
    EXPECT_EQ(*result, dir / "report (1).orv");
}

}  // namespace
}  // namespace orvanta::shell
