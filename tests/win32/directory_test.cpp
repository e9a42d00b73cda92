/*
 * Tests of the handle-based Directory type on Windows. Each fixture test makes a folder "dir"
 * inside a Scratch folder and opens it. It then creates, queries, renames and removes children by
 * single-component names relative to that handle, checking the results through std::filesystem
 * paths and the get helper. The tests pin the error kinds for refused names, existing and missing
 * children and wrong entry types, and they check that the handle keeps referring to the folder it
 * opened after that folder is moved.
 */
#include <gtest/gtest.h>

#include <string>

#include "orvanta/platform/directory.hpp"
#include "scratch.hpp"

namespace {

using namespace orvanta::platform;
using orvanta::win32_test::get;
using orvanta::win32_test::put;
using orvanta::win32_test::Scratch;

class Win32Directory : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directory(tmp / "dir");
        auto opened = Directory::open(tmp / "dir");
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can assume dir is
        // open.
        ASSERT_TRUE(opened) << opened.error().message();
        dir = std::move(*opened);
    }
    // ASSERT macros here return only from write_child, not from the calling test, so after a
    // failed write the caller goes on running.
    void write_child(const NativePath& name, std::string_view content) {
        auto f = dir.create_new_file(name);
        ASSERT_TRUE(f) << f.error().message();
        ASSERT_TRUE(write_all(*f, {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}));
    }
    // tmp is declared before dir, so dir is destroyed first and Scratch removes the tree only
    // after the Directory object is gone.
    Scratch tmp;
    Directory dir;
};

TEST_F(Win32Directory, NamesThatAreNotOneComponentAreRefused) {
    // Each name is empty, a dot form, contains a separator, or contains a colon, so none is one
    // plain component. Every one must fail with InvalidInput and the same message prefix.
    for (const wchar_t* name : {L"", L".", L"..", L"a\\b", L"a/b", L"file:stream", L"C:"}) {
        auto r = dir.create_new_file(name);
        ASSERT_FALSE(r) << std::filesystem::path(name).string();
        EXPECT_EQ(r.error().kind(), IoErrorKind::InvalidInput);
        EXPECT_TRUE(r.error().message().starts_with("not a single file name")) << r.error().message();
    }
    // Confirms that no refused name created anything; for example, "a\\b" made no folder a.
    EXPECT_TRUE(std::filesystem::is_empty(tmp / "dir"));
}

TEST_F(Win32Directory, ChildrenAreReachedThroughTheHandle) {
    // A non-ASCII name is used, so the check through std::filesystem also confirms that both sides
    // agree on the wide name.
    write_child(L"f\xE9", "data");
    EXPECT_EQ(get(tmp / "dir" / L"f\xE9"), "data");
    auto twice = dir.create_new_file(L"f\xE9");
    ASSERT_FALSE(twice);
    EXPECT_EQ(twice.error().kind(), IoErrorKind::AlreadyExists);

    ASSERT_TRUE(dir.create_child_directory(L"sub"));
    auto sub_again = dir.create_child_directory(L"sub");
    ASSERT_FALSE(sub_again);
    EXPECT_EQ(sub_again.error().kind(), IoErrorKind::AlreadyExists);
    auto sub = dir.open_child(L"sub");
    ASSERT_TRUE(sub) << sub.error().message();
    // The child's path() is expected to be the parent path joined with the child name.
    EXPECT_EQ(sub->path(), tmp / "dir" / "sub");
    auto not_dir = dir.open_child(L"f\xE9");
    // Opening a file as a folder must fail; the error kind is not pinned here.
    ASSERT_FALSE(not_dir);

    auto meta = dir.query_child(L"f\xE9");
    ASSERT_TRUE(meta) << meta.error().message();
    EXPECT_EQ(meta->size, 4u);
    EXPECT_FALSE(meta->is_directory);
    EXPECT_TRUE(dir.query_child(L"sub")->is_directory);
    auto missing = dir.query_child(L"missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), IoErrorKind::NotFound);
}

TEST_F(Win32Directory, HandleKeepsPointingAtTheFolderItOpened) {
    // The duplicate stays open until the end of the test, so two handles refer to the folder while
    // it is renamed.
    auto copy = dir.duplicate();
    ASSERT_TRUE(copy) << copy.error().message();
    // The folder is moved away under its open handle; a new folder takes its name.
    std::error_code ec;
    // The error_code overload lets the test skip rather than fail where the system refuses to move
    // an open folder.
    std::filesystem::rename(tmp / "dir", tmp / "moved", ec);
    if (ec) GTEST_SKIP() << "this system does not move a folder that is open: " << ec.message();
    std::filesystem::create_directory(tmp / "dir");
    // This write goes through the handle opened before the move, so the file must land in the
    // moved folder and not in the new folder that took the name.
    write_child(L"x", "1");
    EXPECT_TRUE(std::filesystem::exists(tmp / "moved" / "x"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "dir" / "x"));
}

TEST_F(Win32Directory, RenameRemoveTimesAndReadOnly) {
    write_child(L"tmp1", "new");
    write_child(L"final", "old");
    // The refused no-replace rename must leave both files untouched, which is checked by their
    // contents.
    auto refused = dir.rename_child_no_replace(L"tmp1", L"final");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), IoErrorKind::AlreadyExists);
    EXPECT_EQ(get(tmp / "dir" / "final"), "old");
    EXPECT_EQ(get(tmp / "dir" / "tmp1"), "new");
    ASSERT_TRUE(dir.rename_child_replace(L"tmp1", L"final"));
    EXPECT_EQ(get(tmp / "dir" / "final"), "new");
    EXPECT_FALSE(std::filesystem::exists(tmp / "dir" / "tmp1"));
    ASSERT_TRUE(dir.rename_child_no_replace(L"final", L"other"));
    EXPECT_EQ(get(tmp / "dir" / "other"), "new");

    // Times are whole seconds here, and query_child must return exactly the value that was set.
    ASSERT_TRUE(dir.set_child_modified_time(L"other", 1234567890));
    EXPECT_EQ(dir.query_child(L"other")->modified_seconds, 1234567890);
    ASSERT_TRUE(dir.set_child_readonly(L"other", true));
    EXPECT_TRUE(dir.query_child(L"other")->readonly);
    ASSERT_TRUE(dir.set_child_readonly(L"other", false));
    EXPECT_FALSE(dir.query_child(L"other")->readonly);

    ASSERT_TRUE(dir.create_child_directory(L"sub"));
    // Asked to remove a folder, remove_child_file reports IsADirectory and leaves the folder in
    // place.
    auto not_file = dir.remove_child_file(L"sub");
    ASSERT_FALSE(not_file);
    EXPECT_EQ(not_file.error().kind(), IoErrorKind::IsADirectory);
    ASSERT_TRUE(dir.remove_child_file(L"other"));
    EXPECT_FALSE(std::filesystem::exists(tmp / "dir" / "other"));
}

TEST(Win32DirectoryOpen, OpensFoldersOnly) {
    Scratch tmp;
    put(tmp / "file", "x");
    auto of_file = Directory::open(tmp / "file");
    ASSERT_FALSE(of_file);
    EXPECT_EQ(of_file.error().kind(), IoErrorKind::NotADirectory);
    auto missing = Directory::open(tmp / "missing");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().kind(), IoErrorKind::NotFound);
    // Only success is required for an empty path; the resulting handle must report itself open.
    auto current = Directory::open({});
    ASSERT_TRUE(current) << current.error().message();
    EXPECT_TRUE(current->is_open());
}

}  // namespace
