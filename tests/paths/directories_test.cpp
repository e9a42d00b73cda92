/*
 * Covers the extraction helpers that open the destination and create or check folders below it,
 * each in a path form and a handle (Directory) form. The Extraction fixture makes "dest" and
 * "outside" in a temporary folder. directory_steps wraps the four folder-creating calls behind one
 * signature, so each rule is checked against all four forms. The rules covered: a link on the way
 * is refused with UnsafePath naming it, a file where a folder is needed is OutputPathExists, and
 * refused archive paths create nothing. Handles opened before a folder is swapped for a link keep
 * leading into the real folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "orvanta/core/paths/directories.hpp"
#include "orvanta/platform/fault_injection.hpp"
#include "handle_helpers.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using orvanta::core::check_extraction_target;
using orvanta::core::check_real_directory;
using orvanta::core::create_entry_directories;
using orvanta::core::create_parent_directories;
using orvanta::core::Directory;
using orvanta::core::ensure_real_directory;
using orvanta::core::Error;
using orvanta::core::ErrorKind;
using orvanta::core::FileTarget;
using orvanta::core::NativePath;
using orvanta::core::open_destination;
using orvanta::core::open_real_directory;
using orvanta::core::Result;
using orvanta::platform::IoErrorKind;
using orvanta::test::list_tree;
using orvanta::test::read_file;
using orvanta::test::TempDir;
using orvanta::test::write_file;
using orvanta::test::write_through;

// The names directly in a folder, sorted; links are listed, never entered.
std::vector<std::string> names_in(const NativePath& dir) {
    // directory_iterator lists a link as a name and is not recursive, so a planted link never
    // pulls in the target's contents.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The UnsafePath error that refusals of a local path are expected to carry, with the path as its
// text.
Error unsafe(const NativePath& path) { return Error::unsafe_path(path.string()); }

// "outside" is the folder that planted links point at; tests check that it stays empty.
class Extraction : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dest);
        fs::create_directory(outside);
    }
    // Disarms every armed fault so that one left over cannot fail a later test.
    void TearDown() override { orvanta::platform::fault::disarm_all(); }

    // On failure the test is marked failed and an unopened Directory is returned, so the caller
    // does not dereference an empty result.
    Directory open_dest() {
        auto opened = open_destination(dest);
        EXPECT_TRUE(opened.has_value()) << opened.error().message();
        return opened ? std::move(*opened) : Directory();
    }

    TempDir tmp;
    NativePath dest = tmp / "dest";
    NativePath outside = tmp / "outside";
};

// Every way extraction creates folders for an entry, in both forms; each
// returns only the error (or success) so one table can drive them all.
struct DirectoryStep {
    const char* name;
    std::function<Result<void>(const NativePath& dest, std::string_view archive_path)> run;
};

// Drops the success value so that calls returning a path, a Directory or a target all fit the one
// std::function type in the table.
template <class T>
Result<void> without_value(const Result<T>& r) {
    if (!r) return std::unexpected(r.error());
    return {};
}

// The handle forms start from the destination opened as extraction opens it.
Result<void> from_destination(const NativePath& d, const std::function<Result<void>(Directory&)>& step) {
    // The destination is opened first, and its error is passed on unchanged, just as the path
    // forms would report it.
    auto root = open_destination(d);
    if (!root) return std::unexpected(root.error());
    return step(*root);
}

const std::vector<DirectoryStep> directory_steps = {
    {"path create_entry_directories",
     [](const NativePath& d, std::string_view p) { return without_value(create_entry_directories(d, p)); }},
    {"path create_parent_directories",
     [](const NativePath& d, std::string_view p) { return create_parent_directories(d, p); }},
    {"handle create_entry_directories",
     [](const NativePath& d, std::string_view p) {
         return from_destination(d, [&](Directory& root) { return without_value(create_entry_directories(root, p)); });
     }},
    {"handle create_parent_directories",
     [](const NativePath& d, std::string_view p) {
         return from_destination(d,
                                 [&](Directory& root) { return without_value(create_parent_directories(root, p)); });
     }},
};

TEST_F(Extraction, LinkOnTheWayIsRefusedAndNothingIsCreatedThroughIt) {
    struct Planted {
        const char* name;
        std::function<void(const NativePath& at)> plant;
    };
    const std::vector<Planted> links = {
        {"link to a folder outside", [&](const NativePath& at) { fs::create_directory_symlink(outside, at); }},
        {"dangling link", [&](const NativePath& at) { fs::create_symlink(outside / "gone", at); }},
    };
    for (const auto& link : links) {
        for (const auto& step : directory_steps) {
            // Removes the link planted by the previous round; removing a symlink deletes the link,
            // not its target.
            fs::remove(dest / "sub");
            link.plant(dest / "sub");
            // Every form must stop at the link itself and name dest/sub, even when the link
            // dangles.
            EXPECT_EQ(step.run(dest, "sub/deeper/file.txt"), std::unexpected(unsafe(dest / "sub")))
                << link.name << " / " << step.name;
            EXPECT_TRUE(list_tree(outside).empty()) << link.name << " / " << step.name;
            // Nothing was created inside dest apart from the link.
            EXPECT_EQ(names_in(dest), std::vector<std::string>{"sub"});
        }
    }
}

TEST_F(Extraction, FileWhereAFolderIsNeededIsAnExistingOutput) {
    fs::create_directory(dest / "a");
    write_file(dest / "a" / "sub", "plain file");
    for (const auto& step : directory_steps) {
        // The plain file is reported as an existing output and its contents are left untouched.
        EXPECT_EQ(step.run(dest, "a/sub/file.txt"), std::unexpected(Error::output_path_exists(dest / "a" / "sub")))
            << step.name;
        EXPECT_EQ(read_file(dest / "a" / "sub"), "plain file");
    }
}

TEST_F(Extraction, RefusedArchivePathTouchesNothing) {
    for (const auto& step : directory_steps) {
        // The error text is the first refused component, here ".." and then "a:b", and dest stays
        // empty.
        EXPECT_EQ(step.run(dest, "new/../x"), std::unexpected(Error::unsafe_path(".."))) << step.name;
        EXPECT_EQ(step.run(dest, "new/a:b/c"), std::unexpected(Error::unsafe_path("a:b"))) << step.name;
        EXPECT_TRUE(list_tree(dest).empty()) << step.name;
    }
    // A NUL byte passes the text rules but could never be handed to the
    // system intact: refused rather than truncated to another name.
    for (const auto& step : directory_steps) {
        // The explicit length 7 keeps the embedded NUL in the string instead of ending it at "a".
        const auto nul = step.run(dest, std::string("a\0b/c/d", 7));
        ASSERT_FALSE(nul.has_value()) << step.name;
        ASSERT_EQ(nul.error().kind(), ErrorKind::Io) << step.name;
        EXPECT_EQ(nul.error().io_error()->kind(), IoErrorKind::InvalidInput) << step.name;
        EXPECT_TRUE(list_tree(dest).empty()) << step.name;
    }
}

// Each level is created in turn. A second call over existing real folders succeeds and returns the
// same path.
TEST_F(Extraction, EntryDirectoriesAreCreatedLevelByLevel) {
    const auto made = create_entry_directories(dest, "a/b/c");
    ASSERT_EQ(made, dest / "a" / "b" / "c");
    EXPECT_EQ(list_tree(dest), (std::vector<std::string>{"a", "a/b", "a/b/c"}));
    // Existing real directories are simply walked through.
    EXPECT_EQ(create_entry_directories(dest, "a/b/c"), dest / "a" / "b" / "c");
    EXPECT_EQ(create_entry_directories(dest, "a/x"), dest / "a" / "x");

    Directory root = open_dest();
    // The handle form returns an open Directory for the deepest level, through which a file can be
    // written.
    auto entry = create_entry_directories(root, "a/b/c/d");
    ASSERT_TRUE(entry.has_value()) << entry.error().message();
    EXPECT_EQ(entry->path(), dest / "a" / "b" / "c" / "d");
    write_through(*entry, "f.txt", "inside");
    EXPECT_EQ(read_file(dest / "a" / "b" / "c" / "d" / "f.txt"), "inside");
}

TEST_F(Extraction, ParentDirectoriesStopAboveTheFile) {
    ASSERT_TRUE(create_parent_directories(dest, "a/b/f.txt"));
    EXPECT_EQ(list_tree(dest), (std::vector<std::string>{"a", "a/b"}));
    // A file at the top level needs no folder, so the tree is unchanged.
    ASSERT_TRUE(create_parent_directories(dest, "top.txt"));
    EXPECT_EQ(list_tree(dest), (std::vector<std::string>{"a", "a/b"}));

    Directory root = open_dest();
    // The target splits into the parent handle, the name as UTF-8 and as a native path, and the
    // full path for messages. The file itself is not created.
    auto nested = create_parent_directories(root, "a/c/r\xc3\xa9sum\xc3\xa9.txt");
    ASSERT_TRUE(nested.has_value()) << nested.error().message();
    EXPECT_EQ(nested->parent.path(), dest / "a" / "c");
    EXPECT_EQ(nested->utf8_name, "r\xc3\xa9sum\xc3\xa9.txt");
    EXPECT_EQ(nested->name, NativePath("r\xc3\xa9sum\xc3\xa9.txt"));
    EXPECT_EQ(nested->path, dest / "a" / "c" / "r\xc3\xa9sum\xc3\xa9.txt");
    EXPECT_FALSE(fs::exists(nested->path));
    write_through(nested->parent, nested->name, "x");
    EXPECT_EQ(read_file(nested->path), "x");

    auto top = create_parent_directories(root, "top.txt");
    ASSERT_TRUE(top.has_value());
    EXPECT_EQ(top->parent.path(), dest);
    EXPECT_EQ(top->path, dest / "top.txt");
    // Using the root handle for these calls leaves it open.
    EXPECT_TRUE(root.is_open());
}

TEST_F(Extraction, ExtractionTargetRefusesOnlyLinks) {
    write_file(outside / "file", "keep");
    fs::create_directory(dest / "dir");
    write_file(dest / "file", "x");
    fs::create_symlink(outside / "file", dest / "to_file");
    fs::create_directory_symlink(outside, dest / "to_dir");
    fs::create_symlink(outside / "gone", dest / "dangling");
    // A dangling link whose name is not UTF-8, used to check how the error text shows that name.
    fs::create_symlink(outside / "gone", dest / "\xff");

    struct Case {
        NativePath name;
        Result<void> expected;
    };
    const std::vector<Case> cases = {
        {"missing", {}},
        {"file", {}},
        {"dir", {}},
        {"to_file", std::unexpected(unsafe(dest / "to_file"))},
        {"to_dir", std::unexpected(unsafe(dest / "to_dir"))},
        {"dangling", std::unexpected(unsafe(dest / "dangling"))},
        // The payload is display text: the byte that is not UTF-8 becomes U+FFFD.
        {"\xff", std::unexpected(Error::unsafe_path((dest / "\xef\xbf\xbd").string()))},
    };
    Directory root = open_dest();
    for (const auto& c : cases) {
        EXPECT_EQ(check_extraction_target(dest / c.name), c.expected) << c.name;
        // Path form and handle form must agree on every case.
        EXPECT_EQ(check_extraction_target(root, c.name), c.expected) << c.name;
    }

    // A folder missing on the way is simply nothing there; a file on the way
    // is a failed query.
    EXPECT_TRUE(check_extraction_target(dest / "nope" / "f"));
    // A file in the middle of the path makes the metadata query fail with NotADirectory instead of
    // counting as nothing there.
    const auto under_file = check_extraction_target(dest / "file" / "f");
    ASSERT_FALSE(under_file.has_value());
    ASSERT_EQ(under_file.error().kind(), ErrorKind::Io);
    EXPECT_EQ(under_file.error().io_error()->kind(), IoErrorKind::NotADirectory);
}

TEST_F(Extraction, RealDirectoryChecks) {
    fs::create_directory(dest / "dir");
    write_file(dest / "file", "x");
    fs::create_directory_symlink(outside, dest / "link");
    fs::create_symlink(outside / "gone", dest / "dangling");
    struct Case {
        const char* name;
        std::optional<ErrorKind> check;   // check_real_directory; none: success
        std::optional<ErrorKind> ensure;  // ensure_real_directory
    };
    const std::optional<ErrorKind> ok;
    const std::vector<Case> cases = {
        {"dir", ok, ok},
        {"file", ErrorKind::OutputPathExists, ErrorKind::OutputPathExists},
        {"link", ErrorKind::UnsafePath, ErrorKind::UnsafePath},
        {"dangling", ErrorKind::UnsafePath, ErrorKind::UnsafePath},
        {"missing", ErrorKind::Io, ok},
    };
    // Maps a result to nothing on success or to its error kind, so the two expected columns can be
    // compared directly.
    const auto kind_of = [&](const auto& r) { return r ? ok : r.error().kind(); };
    for (const auto& c : cases) {
        EXPECT_EQ(kind_of(check_real_directory(dest / c.name)), c.check) << c.name;
        Directory root = open_dest();
        auto opened = open_real_directory(root, c.name);
        EXPECT_EQ(kind_of(opened), c.check) << c.name;
        auto ensured = ensure_real_directory(root, c.name);
        EXPECT_EQ(kind_of(ensured), c.ensure) << c.name;
        // The handle form's ensure call may have just created "missing"; removing it lets the path
        // form create it again. For the other names, remove does nothing.
        fs::remove(dest / "missing");
        EXPECT_EQ(kind_of(ensure_real_directory(dest / c.name)), c.ensure) << c.name;
    }
    // After the loop "missing" is a real directory and not a link, checked without following
    // links.
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(dest / "missing")));
    EXPECT_TRUE(list_tree(outside).empty());
    EXPECT_EQ(check_real_directory(dest / "link"), std::unexpected(unsafe(dest / "link")));
    EXPECT_EQ(check_real_directory(dest / "file"), std::unexpected(Error::output_path_exists(dest / "file")));

    // Only one level is ever created.
    const auto deep = ensure_real_directory(dest / "x" / "y");
    ASSERT_FALSE(deep.has_value());
    EXPECT_EQ(deep.error().kind(), ErrorKind::Io);
    EXPECT_FALSE(fs::exists(dest / "x"));
}

TEST_F(Extraction, DestinationMustBeARealDirectory) {
    write_file(tmp / "file", "x");
    fs::create_directory_symlink(dest, tmp / "link");
    // Each way the destination can fail has its own error: a link, a file, or nothing there.
    EXPECT_EQ(open_destination(tmp / "link").error(), unsafe(tmp / "link"));
    EXPECT_EQ(open_destination(tmp / "file").error(), Error::output_path_exists(tmp / "file"));
    const auto missing = open_destination(tmp / "missing");
    ASSERT_FALSE(missing.has_value());
    ASSERT_EQ(missing.error().kind(), ErrorKind::Io);
    EXPECT_EQ(missing.error().io_error()->kind(), IoErrorKind::NotFound);
}

// Runs only in builds with fault injection, where arm makes the nth call of an operation fail with
// a given system code.
TEST_F(Extraction, FailedCreationOrQueryIsIo) {
#ifndef ORVANTA_FAULT_INJECTION
    GTEST_SKIP() << "built without fault injection";
#endif
    using orvanta::platform::fault::arm;
    using orvanta::platform::fault::Operation;
    using orvanta::platform::fault::os_code_for;
    Directory root = open_dest();

    // The second level fails to be created: the first stays, nothing below.
    arm(Operation::Create, 2, ENOSPC);
    const auto made = create_entry_directories(root, "a/b/c");
    ASSERT_FALSE(made.has_value());
    ASSERT_EQ(made.error().kind(), ErrorKind::Io);
    EXPECT_EQ(made.error().io_error()->os_code(), os_code_for(ENOSPC));
    EXPECT_EQ(list_tree(dest), std::vector<std::string>{"a"});

    // The first metadata query fails, and the error keeps its system code instead of being
    // reported as a missing folder.
    arm(Operation::Metadata, 1, EACCES);
    const auto queried = create_parent_directories(root, "a/b/f");
    ASSERT_FALSE(queried.has_value());
    ASSERT_EQ(queried.error().kind(), ErrorKind::Io);
    EXPECT_EQ(queried.error().io_error()->os_code(), os_code_for(EACCES));

    arm(Operation::Metadata, 1, EIO);
    const auto target = check_extraction_target(root, "f");
    ASSERT_FALSE(target.has_value());
    EXPECT_EQ(target.error().io_error()->os_code(), os_code_for(EIO));
}

// Another process swaps a checked folder for a link while extraction runs.
TEST_F(Extraction, FolderSwappedForALinkAfterItWasOpenedIsNotFollowed) {
    // The walk below leaves target->parent as an open handle on dest/a before the folder is
    // replaced by a link.
    Directory root = open_dest();
    auto target = create_parent_directories(root, "a/f.txt");
    ASSERT_TRUE(target.has_value()) << target.error().message();

    fs::rename(dest / "a", dest / "a.moved");
    fs::create_directory_symlink(outside, dest / "a");

    // The handles taken before the swap still lead into the real folder...
    ASSERT_TRUE(check_extraction_target(target->parent, target->name));
    // Writing goes through the old handle into the moved folder, not into "outside".
    write_through(target->parent, target->name, "data");
    EXPECT_EQ(read_file(dest / "a.moved" / "f.txt"), "data");
    // ...and a new walk meets the link and refuses it.
    EXPECT_EQ(create_parent_directories(root, "a/g.txt").error(), unsafe(dest / "a"));
    EXPECT_EQ(create_entry_directories(root, "a/sub").error(), unsafe(dest / "a"));
    EXPECT_TRUE(list_tree(outside).empty());
}

TEST_F(Extraction, DestinationSwappedForALinkAfterItWasOpenedIsNotFollowed) {
    // The root handle is opened before dest is renamed and replaced by a link to outside.
    Directory root = open_dest();
    fs::rename(dest, tmp / "dest.moved");
    fs::create_directory_symlink(outside, dest);

    // The walk goes through the root handle, so the folders land in the moved destination while
    // path() still joins onto the name dest.
    auto entry = create_entry_directories(root, "x/y");
    ASSERT_TRUE(entry.has_value()) << entry.error().message();
    // Messages still name the destination as it was given.
    EXPECT_EQ(entry->path(), dest / "x" / "y");
    EXPECT_TRUE(fs::is_directory(tmp / "dest.moved" / "x" / "y"));
    EXPECT_TRUE(list_tree(outside).empty());
}

}  // namespace
