// Names chosen for new archives and extraction folders.
#include <gtest/gtest.h>

#include <functional>

#include "orvanta/platform/fault_injection.hpp"
#include "output_naming_fixtures.hpp"

namespace orvanta::shell {
namespace {

using test::TempDir;
using test::write_file;

// tree is created first; each input is joined to the temporary folder, except "/", which is passed
// as the root itself.
struct InputsCase {
    std::string name;
    Tree tree;
    std::vector<std::string> inputs;  // relative to the temporary folder
    std::string expected;             // relative to the temporary folder
};

// A single input names the archive after itself beside it: a file drops its last extension, a
// folder or missing path keeps its whole name, and trailing separators are ignored. Several inputs
// give archive.orv in the folder of the first input, whatever the others are. A taken name, by
// file or folder, gets " (1)" before the extension.
TEST(ArchivePathForInputs, NamesBesideTheFirstInput) {
    const std::vector<InputsCase> cases = {
        {"regular file loses its extension", {{"report.txt"}, {}}, {"report.txt"}, "report.orv"},
        {"only the last extension goes", {{"notes.tar.gz"}, {}}, {"notes.tar.gz"}, "notes.tar.orv"},
        {"leading dot is not an extension", {{".profile"}, {}}, {".profile"}, ".profile.orv"},
        {"file without a dot", {{"README"}, {}}, {"README"}, "README.orv"},
        {"file name ending in a dot", {{"x."}, {}}, {"x."}, "x.orv"},
        {"folder keeps its whole name", {{}, {"photos.2024"}}, {"photos.2024"}, "photos.2024.orv"},
        {"missing path counts as a folder", {}, {"missing.txt"}, "missing.txt.orv"},
        {"trailing separator", {{}, {"photos"}}, {"photos/"}, "photos.orv"},
        {"doubled trailing separators", {{}, {"photos"}}, {"photos//"}, "photos.orv"},
        {"nested input", {{"sub/a.txt"}, {"sub"}}, {"sub/a.txt"}, "sub/a.orv"},
        {"two inputs", {{"sub/a.txt", "b.txt"}, {"sub"}}, {"sub/a.txt", "b.txt"}, "sub/archive.orv"},
        {"other inputs play no part", {{"a.txt"}, {"other"}}, {"a.txt", "other/x", "/"}, "archive.orv"},
        {"first choice taken", {{"report.txt", "report.orv"}, {}}, {"report.txt"}, "report (1).orv"},
        {"taken by a folder", {{"report.txt"}, {"report.orv"}}, {"report.txt"}, "report (1).orv"},
        {"archive.orv taken", {{"a", "b", "archive.orv"}, {}}, {"a", "b"}, "archive (1).orv"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        c.tree.create(dir.path());
        std::vector<NativePath> inputs;
        // Keeps "/" absolute so a root among later inputs can be seen to play no part.
        for (const auto& i : c.inputs) inputs.push_back(i == "/" ? NativePath("/") : dir / i);
        const auto result = archive_path_for_inputs(inputs);
        ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().report_line();
        // Compared as text in the preferred form, so the separators of the result matter too.
        EXPECT_EQ(result->string(), preferred(dir / c.expected)) << c.name;
    }
}

// Relative inputs give relative results and keep a "./" prefix; since report.orv exists in the
// current directory, both get " (1)".
TEST(ArchivePathForInputs, RelativeInputsGiveRelativeNames) {
    TempDir dir;
    write_file(dir / "report.txt", "x");
    write_file(dir / "report.orv", "x");
    CurrentDirectory cd(dir.path());
    const auto single = archive_path_for_inputs({"report.txt"});
    ASSERT_TRUE(single.has_value()) << single.error().report_line();
    EXPECT_EQ(single->string(), "report (1).orv");

    const auto nested = archive_path_for_inputs({"./report.txt"});
    ASSERT_TRUE(nested.has_value()) << nested.error().report_line();
    EXPECT_EQ(nested->string(), preferred("./report (1).orv"));
}

// With the root first among several inputs, archive.orv goes into the current directory as
// "./archive.orv".
TEST(ArchivePathForInputs, RootFirstAmongSeveralGivesTheCurrentDirectory) {
    TempDir dir;
    CurrentDirectory cd(dir.path());
    const auto first = archive_path_for_inputs({"/", "/tmp"});
    ASSERT_TRUE(first.has_value()) << first.error().report_line();
    EXPECT_EQ(first->string(), preferred("./archive.orv"));

    // Taken is judged in the current directory too.
    write_file(dir / "archive.orv", "x");
    const auto second = archive_path_for_inputs({"/", "/tmp"});
    ASSERT_TRUE(second.has_value()) << second.error().report_line();
    EXPECT_EQ(second->string(), preferred("./archive (1).orv"));
}

// Paths without a file name of their own are refused, and the message quotes the path as given,
// even an empty one.
TEST(ArchivePathForInputs, SingleInputWithoutPortableName) {
    TempDir dir;
    expect_rejected(single_input, {
        {"root", "/", "selected path has no portable file name: /"},
        {"empty path", "", "selected path has no portable file name: "},
        {"parent reference", dir / "..", "selected path has no portable file name: " + (dir / "..").string()},
        {"current folder", ".", "selected path has no portable file name: ."},
    });
}

// Only the last component must be UTF-8; a parent folder named with a stray byte is accepted and
// kept in the result.
TEST(ArchivePathForInputs, OnlyTheNameNeedsToBePortable) {
    TempDir dir;
    fs::create_directory(dir / "d\xff");
    write_file(dir / "d\xff" / "a.txt", "x");
    const auto result = archive_path_for_inputs({dir / "d\xff" / "a.txt"});
    ASSERT_TRUE(result.has_value()) << result.error().report_line();
    EXPECT_EQ(*result, dir / "d\xff" / "a.orv");
}

struct FolderCase {
    std::string name;
    Tree tree;
    std::string archive;
    std::string expected;
};

// The folder is the archive name without its last extension. A taken folder gets its number before
// the last remaining dot, so data.tar taken gives "data (1).tar". An archive without an extension,
// such as backup or .hidden, yields its own name, which the archive itself takes, so " (1)" is
// added.
TEST(FolderPathForArchive, StemBesideTheArchive) {
    const std::vector<FolderCase> cases = {
        {"plain archive", {{"sales.orv"}, {}}, "sales.orv", "sales"},
        {"stem taken", {{"sales.orv"}, {"sales"}}, "sales.orv", "sales (1)"},
        {"stem and first number taken", {{"sales.orv", "sales (1)"}, {"sales"}}, "sales.orv", "sales (2)"},
        {"inner extension stays", {{"data.tar.orv"}, {}}, "data.tar.orv", "data.tar"},
        {"number goes before the last dot", {{"data.tar.orv"}, {"data.tar"}}, "data.tar.orv", "data (1).tar"},
        {"any extension is dropped", {{"pack.zip"}, {}}, "pack.zip", "pack"},
        {"archive without extension is itself taken", {{"backup"}, {}}, "backup", "backup (1)"},
        {"leading dot only", {{".hidden"}, {}}, ".hidden", ".hidden (1)"},
        {"missing archive", {}, "gone.orv", "gone"},
        {"nested", {{"in/x.orv"}, {"in"}}, "in/x.orv", "in/x"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        c.tree.create(dir.path());
        const auto result = folder_path_for_archive(dir / c.archive);
        ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().report_line();
        EXPECT_EQ(result->string(), preferred(dir / c.expected)) << c.name;
    }
}

// A bare name gives a bare folder name, with no "./" added.
TEST(FolderPathForArchive, BareNameStaysRelative) {
    TempDir dir;
    write_file(dir / "a.orv", "x");
    CurrentDirectory cd(dir.path());
    const auto result = folder_path_for_archive("a.orv");
    ASSERT_TRUE(result.has_value()) << result.error().report_line();
    EXPECT_EQ(result->string(), "a");
}

// The message quotes the archive path as given, "x/.." included.
TEST(FolderPathForArchive, ArchiveWithoutPortableName) {
    expect_rejected(folder_path_for_archive, {
        {"root", "/", "archive path has no portable file name: /"},
        {"parent reference", "x/..", "archive path has no portable file name: x/.."},
    });
}

struct FreeCase {
    std::string name;
    Tree tree;
    std::string candidate;
    std::string expected;
};

// " (n)" goes before the last dot, trying n from 1 upward and taking the first unused number even
// when higher ones are taken. "x." gives "x (1).", and "..x" splits at its second dot into "." and
// ".x", giving ". (1).x".
TEST(FreeOutputPath, NumbersBeforeTheLastDot) {
    const std::vector<FreeCase> cases = {
        {"free candidate", {}, "report.orv", "report.orv"},
        {"taken once", {{"report.orv"}, {}}, "report.orv", "report (1).orv"},
        {"first gap is used", {{"report.orv", "report (1).orv", "report (3).orv"}, {}}, "report.orv", "report (2).orv"},
        {"no extension", {{}, {"backup"}}, "backup", "backup (1)"},
        {"empty extension keeps the dot", {{"x."}, {}}, "x.", "x (1)."},
        {"leading dot only", {{".profile"}, {}}, ".profile", ".profile (1)"},
        {"two dots", {{"a.b.c"}, {}}, "a.b.c", "a.b (1).c"},
        {"name of dots and a letter", {{"..x"}, {}}, "..x", ". (1).x"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        c.tree.create(dir.path());
        const auto result = free_output_path(dir / c.candidate);
        ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().report_line();
        EXPECT_EQ(result->string(), (dir / c.expected).string()) << c.name;
    }
}

// Both candidates exist and have no file name, so no numbered form can be made and the search
// fails at once.
TEST(FreeOutputPath, TakenPathWithoutANameCannotBeNumbered) {
    for (const NativePath& candidate : {NativePath("/"), NativePath("/tmp/..")}) {
        const auto result = free_output_path(candidate);
        ASSERT_FALSE(result.has_value()) << result->string();
        EXPECT_EQ(result.error().report_line(), "could not find an unused output path") << candidate;
    }
}

// An empty input list gives the same message as the compress command with no paths.
TEST(ArchivePathForInputs, EmptyListIsRefused) {
    const auto result = archive_path_for_inputs({});
    ASSERT_FALSE(result.has_value()) << result->string();
    EXPECT_EQ(result.error().report_line(), "at least one path is required");
}

// Not found is not the only failure: access denied and the like count as free too.
TEST(FreeOutputPath, UnreadableMetadataCountsAsFree) {
#ifndef ORVANTA_FAULT_INJECTION
    // The fault injection hooks exist only in builds that define ORVANTA_FAULT_INJECTION.
    GTEST_SKIP() << "needs a build with fault injection";
#else
    TempDir dir;
    write_file(dir / "report.orv", "x");
    write_file(dir / "report (1).orv", "x");
    // report (1).orv exists yet is the expected result, so the injected EACCES must land on its
    // metadata check, which then counts as free.
    platform::fault::arm(platform::fault::Operation::Metadata, 2, EACCES);
    const auto result = free_output_path(dir / "report.orv");
    // Disarmed before the assertions, since a failing ASSERT returns at once and would leave the
    // fault armed for later tests.
    platform::fault::disarm_all();
    ASSERT_TRUE(result.has_value()) << result.error().report_line();
    EXPECT_EQ(*result, dir / "report (1).orv");
#endif
}

// 999 is the last number tried: with report.orv and 1 to 998 taken, 999 is chosen; once it is
// taken too the search fails, and archive_path_for_inputs passes the same error on.
TEST(FreeOutputPath, GivesUpAfterNineHundredNinetyNine) {
    TempDir dir;
    write_file(dir / "report.orv", "x");
    // Empty contents are enough, since only whether the path exists counts.
    for (int n = 1; n <= 998; ++n) write_file(dir / ("report (" + std::to_string(n) + ").orv"), "");

    const auto last = free_output_path(dir / "report.orv");
    ASSERT_TRUE(last.has_value()) << last.error().report_line();
    EXPECT_EQ(*last, dir / "report (999).orv");

    write_file(dir / "report (999).orv", "");
    const auto none = free_output_path(dir / "report.orv");
    ASSERT_FALSE(none.has_value()) << none->string();
    EXPECT_EQ(none.error().report_line(), "could not find an unused output path");
    // report.txt is a file, so its candidate is report.orv, whose numbers are all taken.
    write_file(dir / "report.txt", "x");
    const auto through_inputs = archive_path_for_inputs({dir / "report.txt"});
    ASSERT_FALSE(through_inputs.has_value());
    EXPECT_EQ(through_inputs.error().report_line(), "could not find an unused output path");
}

}  // namespace
}  // namespace orvanta::shell
