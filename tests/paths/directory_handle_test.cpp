/*
 * Tests a Directory handle, an open folder through which children are created, opened, queried,
 * renamed, removed and given a time or mode, always by a single-component name. Each test gets a
 * fresh handle on tmp/dir, with a sibling "outside" folder that lets a test show nothing escaped
 * through a link or a relative name. The tests check that links are not followed, except by
 * query_child_following. They also check that creation is exclusive, that the handle stays bound
 * to the folder it opened after that folder is renamed, and that an injected fault leaves the tree
 * unchanged.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "orvanta/platform/directory.hpp"
#include "orvanta/platform/fault_injection.hpp"
#include "handle_helpers.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
using orvanta::platform::Directory;
using orvanta::platform::IoErrorKind;
using orvanta::platform::NativePath;
using orvanta::test::list_tree;
using orvanta::test::read_file;
using orvanta::test::TempDir;
using orvanta::test::write_file;

class DirectoryHandle : public ::testing::Test {
protected:
    // "outside" is made before any test plants links to it. A fatal assertion here stops the test
    // before its body runs, so every body can assume dir is open.
    void SetUp() override {
        fs::create_directory(tmp / "dir");
        fs::create_directory(tmp / "outside");
        auto opened = Directory::open(tmp / "dir");
        ASSERT_TRUE(opened.has_value()) << opened.error().message();
        dir = std::move(*opened);
    }
    // Disarms every fault after each test, so a fault a test armed but never triggered cannot fail
    // a call in a later test.
    void TearDown() override { orvanta::platform::fault::disarm_all(); }

    // Creates the file exclusively through the handle, so the name must not exist yet.
    void write_through(const NativePath& name, std::string_view content) {
        orvanta::test::write_through(dir, name, content);
    }

    // tmp is declared before dir, so dir is destroyed first and the handle is closed before the
    // temporary folder is removed.
    TempDir tmp;
    Directory dir;
};

// Every name is refused: a regular file, a link to a real directory, a dangling link, and
// "missing", which was never created.
TEST_F(DirectoryHandle, OpenRefusesLinksAndNonDirectories) {
    write_file(tmp / "file", "x");
    fs::create_directory_symlink(tmp / "outside", tmp / "link");
    fs::create_symlink(tmp / "missing", tmp / "dangling");
    for (const char* name : {"file", "link", "dangling", "missing"}) {
        EXPECT_FALSE(Directory::open(tmp / name).has_value()) << name;
    }
    EXPECT_EQ(dir.path(), tmp / "dir");
    // child_path only joins names; "x" does not exist and the join still succeeds.
    EXPECT_EQ(dir.child_path("x"), tmp / "dir" / "x");
}

TEST_F(DirectoryHandle, ChildNamesMustBeSingleComponents) {
    fs::create_directory(tmp / "dir" / "a");
    // The length 3 keeps the embedded NUL, which a plain literal would cut off. The names cover
    // the empty name, dot, dot-dot, separators, an absolute path, an escape into "outside" and a
    // NUL.
    const std::vector<std::string> names = {"", ".", "..", "a/b", "../outside/x", "/tmp", std::string("a\0b", 3)};
    for (const auto& name : names) {
        const auto made = dir.create_child_directory(name);
        ASSERT_FALSE(made.has_value()) << name;
        EXPECT_EQ(made.error().kind(), IoErrorKind::InvalidInput) << name;
        EXPECT_FALSE(dir.create_new_file(name).has_value()) << name;
        EXPECT_FALSE(dir.open_child(name).has_value()) << name;
        EXPECT_FALSE(dir.query_child(name).has_value()) << name;
    }
    // Only the pre-made "a" remains and "outside" is still empty, so no rejected name created
    // anything anywhere.
    EXPECT_EQ(list_tree(tmp / "dir"), std::vector<std::string>{"a"});
    EXPECT_TRUE(list_tree(tmp / "outside").empty());
}

// query_child describes the link entry itself: is_link is set and is_directory is not.
// query_child_following describes the target the link points at.
TEST_F(DirectoryHandle, QueriesSeeLinksThemselvesUnlessAskedToFollow) {
    fs::create_directory_symlink(tmp / "outside", tmp / "dir" / "link");
    fs::create_symlink(tmp / "missing", tmp / "dir" / "dangling");
    write_file(tmp / "dir" / "file", "12345");

    const auto link = dir.query_child("link");
    ASSERT_TRUE(link.has_value());
    EXPECT_TRUE(link->is_link);
    EXPECT_FALSE(link->is_directory);
    const auto target = dir.query_child_following("link");
    ASSERT_TRUE(target.has_value());
    EXPECT_FALSE(target->is_link);
    EXPECT_TRUE(target->is_directory);

    const auto dangling = dir.query_child("dangling");
    ASSERT_TRUE(dangling.has_value());
    EXPECT_TRUE(dangling->is_link);
    const auto dangling_target = dir.query_child_following("dangling");
    // Following a dangling link reports NotFound rather than describing the link.
    ASSERT_FALSE(dangling_target.has_value());
    EXPECT_EQ(dangling_target.error().kind(), IoErrorKind::NotFound);

    const auto file = dir.query_child("file");
    ASSERT_TRUE(file.has_value());
    // The size is the file's byte count, 5 for "12345".
    EXPECT_EQ(file->size, 5u);
    EXPECT_FALSE(file->is_directory || file->is_link);

    const auto missing = dir.query_child("missing");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), IoErrorKind::NotFound);
}

TEST_F(DirectoryHandle, OpenChildFollowsNoLink) {
    fs::create_directory_symlink(tmp / "outside", tmp / "dir" / "link");
    write_file(tmp / "dir" / "file", "x");
    fs::create_directory(tmp / "dir" / "sub");
    // open_child refuses a link even when it points at a directory, and it also refuses a regular
    // file.
    EXPECT_FALSE(dir.open_child("link").has_value());
    EXPECT_FALSE(dir.open_child("file").has_value());
    auto sub = dir.open_child("sub");
    ASSERT_TRUE(sub.has_value());
    EXPECT_EQ(sub->path(), tmp / "dir" / "sub");
}

// A second create of an existing name fails with AlreadyExists and leaves the first entry and its
// content untouched.
TEST_F(DirectoryHandle, CreateDirectoryAndFileAreExclusive) {
    ASSERT_TRUE(dir.create_child_directory("sub"));
    const auto again = dir.create_child_directory("sub");
    ASSERT_FALSE(again.has_value());
    EXPECT_EQ(again.error().kind(), IoErrorKind::AlreadyExists);
    EXPECT_TRUE(fs::is_directory(tmp / "dir" / "sub"));

    write_through("f.txt", "first");
    EXPECT_EQ(read_file(tmp / "dir" / "f.txt"), "first");
    const auto taken = dir.create_new_file("f.txt");
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(taken.error().kind(), IoErrorKind::AlreadyExists);
    EXPECT_EQ(read_file(tmp / "dir" / "f.txt"), "first");
}

// Both names already exist as links, so exclusive create fails with AlreadyExists. It neither
// makes the link's missing target nor truncates the file the other link points at.
TEST_F(DirectoryHandle, CreateFileNeverWritesThroughALink) {
    fs::create_symlink(tmp / "outside" / "planted", tmp / "dir" / "dangling");
    write_file(tmp / "outside" / "existing", "keep");
    fs::create_symlink(tmp / "outside" / "existing", tmp / "dir" / "to_file");
    for (const char* name : {"dangling", "to_file"}) {
        const auto created = dir.create_new_file(name);
        ASSERT_FALSE(created.has_value()) << name;
        EXPECT_EQ(created.error().kind(), IoErrorKind::AlreadyExists) << name;
    }
    // symlink_status checks for an entry at "planted" without following anything, so this shows no
    // file was created there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "outside" / "planted")));
    EXPECT_EQ(read_file(tmp / "outside" / "existing"), "keep");
}

// rename_child_no_replace refuses a taken name and leaves both files as they were.
// rename_child_replace then overwrites "final" with the content that started as "tmp1".
TEST_F(DirectoryHandle, RenameWithoutReplaceKeepsBothWhenTheNameIsTaken) {
    write_through("tmp1", "new");
    write_file(tmp / "dir" / "final", "old");
    const auto refused = dir.rename_child_no_replace("tmp1", "final");
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), IoErrorKind::AlreadyExists);
    EXPECT_EQ(read_file(tmp / "dir" / "final"), "old");
    EXPECT_EQ(read_file(tmp / "dir" / "tmp1"), "new");

    ASSERT_TRUE(dir.rename_child_no_replace("tmp1", "other"));
    EXPECT_EQ(list_tree(tmp / "dir"), (std::vector<std::string>{"final", "other"}));

    ASSERT_TRUE(dir.rename_child_replace("other", "final"));
    EXPECT_EQ(list_tree(tmp / "dir"), std::vector<std::string>{"final"});
    EXPECT_EQ(read_file(tmp / "dir" / "final"), "new");
}

// Removing a link deletes only the link. A second removal of the same name reports NotFound.
TEST_F(DirectoryHandle, RemoveTakesTheLinkNotItsTarget) {
    write_file(tmp / "outside" / "target", "keep");
    fs::create_symlink(tmp / "outside" / "target", tmp / "dir" / "link");
    ASSERT_TRUE(dir.remove_child_file("link"));
    EXPECT_FALSE(fs::exists(fs::symlink_status(tmp / "dir" / "link")));
    EXPECT_EQ(read_file(tmp / "outside" / "target"), "keep");
    const auto missing = dir.remove_child_file("link");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind(), IoErrorKind::NotFound);
}

// Sets the epoch, a recent time and one day before the epoch, on both a file and a directory.
// modified_nanos must read back as 0, so only whole seconds are stored.
TEST_F(DirectoryHandle, SetsOnlyTheModificationTime) {
    write_through("f", "x");
    ASSERT_TRUE(dir.create_child_directory("d"));
    for (const char* name : {"f", "d"}) {
        for (const std::int64_t seconds : {std::int64_t{0}, std::int64_t{1700000000}, std::int64_t{-86400}}) {
            ASSERT_TRUE(dir.set_child_modified_time(name, seconds)) << name;
            const auto meta = dir.query_child(name);
            ASSERT_TRUE(meta.has_value());
            EXPECT_EQ(meta->modified_seconds, seconds) << name;
            EXPECT_EQ(meta->modified_nanos, 0u) << name;
        }
    }
}

// Setting readonly clears every write bit: 0644 becomes 0444 and 0620 becomes 0400. Clearing
// readonly adds only the owner write bit: 0444 becomes 0644 and 0555 becomes 0755. A file that is
// already owner-writable, such as 0664, stays unchanged.
TEST_F(DirectoryHandle, ReadonlyChangesOnlyTheWriteBits) {
    using fs::perms;
    struct Case {
        perms before;
        bool readonly;
        perms after;
    };
    const std::vector<Case> cases = {
        {perms(0644), true, perms(0444)},
        {perms(0777), true, perms(0555)},
        {perms(0620), true, perms(0400)},
        {perms(0444), false, perms(0644)},
        {perms(0555), false, perms(0755)},
        {perms(0664), false, perms(0664)},
        {perms(0400), true, perms(0400)},
    };
    write_through("f", "x");
    for (const auto& c : cases) {
        fs::permissions(tmp / "dir" / "f", c.before);
        ASSERT_TRUE(dir.set_child_readonly("f", c.readonly));
        EXPECT_EQ(fs::status(tmp / "dir" / "f").permissions(), c.after)
            << std::oct << static_cast<int>(c.before) << " readonly=" << c.readonly;
        const auto meta = dir.query_child("f");
        ASSERT_TRUE(meta.has_value());
        // query_child's readonly flag must match the value just requested in every case.
        EXPECT_EQ(meta->readonly, c.readonly);
    }
}

// Making a link readonly fails, and the permissions of the file it points at stay 0644.
TEST_F(DirectoryHandle, ReadonlyIsNeverAppliedToALinkOrItsTarget) {
    write_file(tmp / "outside" / "target", "x");
    fs::permissions(tmp / "outside" / "target", fs::perms(0644));
    fs::create_symlink(tmp / "outside" / "target", tmp / "dir" / "link");
    EXPECT_FALSE(dir.set_child_readonly("link", true).has_value());
    EXPECT_EQ(fs::status(tmp / "outside" / "target").permissions(), fs::perms(0644));
}

TEST_F(DirectoryHandle, HandleKeepsPointingAtTheFolderItOpened) {
    // Another process moves the folder away and plants a link to somewhere
    // else under its name: work through the handle still lands in the folder.
    fs::rename(tmp / "dir", tmp / "moved");
    // The old name now leads to "outside", yet the writes below still land in "moved".
    fs::create_directory_symlink(tmp / "outside", tmp / "dir");
    write_through("f.txt", "data");
    ASSERT_TRUE(dir.create_child_directory("sub"));
    EXPECT_EQ(read_file(tmp / "moved" / "f.txt"), "data");
    EXPECT_TRUE(fs::is_directory(tmp / "moved" / "sub"));
    EXPECT_TRUE(list_tree(tmp / "outside").empty());
}

// duplicate gives an independent handle with the same path. It keeps working after the original is
// reset to a closed, default-constructed Directory.
TEST_F(DirectoryHandle, DuplicateOutlivesTheOriginal) {
    auto copy = dir.duplicate();
    ASSERT_TRUE(copy.has_value());
    EXPECT_EQ(copy->path(), dir.path());
    dir = Directory();
    EXPECT_FALSE(dir.is_open());
    ASSERT_TRUE(copy->create_child_directory("sub"));
    EXPECT_TRUE(fs::is_directory(tmp / "dir" / "sub"));
}

// Without fault injection compiled in, arm has nothing to trigger, so the whole test is skipped.
TEST_F(DirectoryHandle, InjectedFaultsFailTheMatchingCalls) {
#ifndef ORVANTA_FAULT_INJECTION
    GTEST_SKIP() << "built without fault injection";
#endif
    using orvanta::platform::fault::arm;
    using orvanta::platform::fault::Operation;
    write_through("f", "x");

    struct Case {
        const char* name;
        Operation op;
        int code;
        std::function<orvanta::platform::IoResult<void>()> call;
    };
    // Turns any result type into IoResult<void> and keeps its error. This lets calls returning
    // files or metadata share one std::function type.
    const auto drop = [](const auto& r) -> orvanta::platform::IoResult<void> {
        if (!r) return std::unexpected(r.error());
        return {};
    };
    const std::vector<Case> cases = {
        {"mkdir", Operation::Create, ENOSPC, [&] { return dir.create_child_directory("sub"); }},
        {"create file", Operation::Create, EACCES, [&] { return drop(dir.create_new_file("g")); }},
        {"rename", Operation::Rename, EIO, [&] { return dir.rename_child_no_replace("f", "h"); }},
        {"rename replacing", Operation::Rename, EIO, [&] { return dir.rename_child_replace("f", "h"); }},
        {"query", Operation::Metadata, EIO, [&] { return drop(dir.query_child("f")); }},
        {"query following", Operation::Metadata, EIO, [&] { return drop(dir.query_child_following("f")); }},
        {"set time", Operation::Metadata, EPERM, [&] { return dir.set_child_modified_time("f", 0); }},
        {"set readonly", Operation::Metadata, EPERM, [&] { return dir.set_child_readonly("f", true); }},
    };
    // This snapshot of f is the baseline that each failed call must leave unchanged.
    const auto f_before = dir.query_child("f");
    ASSERT_TRUE(f_before.has_value());
    for (const auto& c : cases) {
        // Arms a fault for the case's operation kind and errno. The test then expects the
        // resulting error's os_code to equal os_code_for of that errno.
        arm(c.op, 1, c.code);
        const auto result = c.call();
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error().os_code(), orvanta::platform::fault::os_code_for(c.code)) << c.name;
        // Nothing happened: the tree and f's time and mode are as before.
        EXPECT_EQ(list_tree(tmp / "dir"), std::vector<std::string>{"f"}) << c.name;
        const auto f_after = dir.query_child("f");
        ASSERT_TRUE(f_after.has_value());
        // A failed time or readonly change must leave f's modification seconds and readonly flag
        // exactly as in the baseline.
        EXPECT_EQ(f_after->modified_seconds, f_before->modified_seconds) << c.name;
        EXPECT_EQ(f_after->readonly, f_before->readonly) << c.name;
    }
}

}  // namespace
