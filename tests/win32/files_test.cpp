/*
 * Tests of the Windows platform file layer: File objects for creating, reading, seeking and
 * closing, and the free functions for metadata, times, read-only attributes, renames, folder
 * creation, listing and removal. Each test works in its own Scratch folder and checks results
 * through the platform calls, and through std::filesystem or Win32 directly. Error cases pin
 * IoErrorKind values and the system code in messages. Other cases cover non-ASCII and
 * unpaired-surrogate names and paths longer than 300 characters.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "orvanta/platform/file.hpp"
#include "orvanta/platform/fs.hpp"
#include "scratch.hpp"

namespace {

using namespace orvanta::platform;
using orvanta::win32_test::get;
using orvanta::win32_test::put;
using orvanta::win32_test::Scratch;

TEST(Win32Files, CreateNewRefusesAnyExistingName) {
    Scratch tmp;
    put(tmp / "f", "one");
    auto again = File::create_new(tmp / "f");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind(), IoErrorKind::AlreadyExists);
    // The refused create must not truncate or rewrite the existing file.
    EXPECT_EQ(get(tmp / "f"), "one");
    std::filesystem::create_directory(tmp / "d");
    // Over a folder only failure is required; the error kind is left open.
    auto over_dir = File::create_new(tmp / "d");
    ASSERT_FALSE(over_dir);
    EXPECT_EQ(get(tmp / "f"), "one");
}

TEST(Win32Files, ReadWriteSeekAndLength) {
    Scratch tmp;
    {
        auto f = File::create_new(tmp / "f");
        ASSERT_TRUE(f) << f.error().message();
        ASSERT_TRUE(write_all(*f, {reinterpret_cast<const std::uint8_t*>("0123456789"), 10}));
        // After writing 10 bytes the position is at the end, 10.
        EXPECT_EQ(*f->position(), 10u);
        // close is called explicitly so its result can be checked; afterwards is_open reports
        // false.
        ASSERT_TRUE(f->close());
        EXPECT_FALSE(f->is_open());
    }
    auto r = File::open_read(tmp / "f");
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(*r->length(), 10u);
    // seek returns the new position. Reading into the 8-byte buf from offset 7 of 10 gets only the
    // last 3 bytes.
    EXPECT_EQ(*r->seek(7), 7u);
    std::uint8_t buf[8]{};
    EXPECT_EQ(*r->read(buf), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 3), "789");
    // A read at end of file returns 0 rather than an error; get in scratch.cpp relies on this to
    // stop.
    EXPECT_EQ(*r->read(buf), 0u);
    // The reader shares delete access: the file can go while it is open.
    EXPECT_TRUE(remove_file(tmp / "f")) << "delete while open";
}

TEST(Win32Files, OpenMissingIsNotFoundWithSystemText) {
    Scratch tmp;
    auto r = File::open_read(tmp / "missing");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), IoErrorKind::NotFound);
    // os_code keeps the raw system code, here 2, and the message ends with it in parentheses.
    EXPECT_EQ(r.error().os_code(), 2);
    EXPECT_TRUE(r.error().message().ends_with(" (os error 2)")) << r.error().message();
}

TEST(Win32Files, MetadataAttributesAndTimes) {
    Scratch tmp;
    put(tmp / "f", "12345");
    std::filesystem::create_directory(tmp / "d");

    auto file = query_metadata(tmp / "f");
    ASSERT_TRUE(file) << file.error().message();
    EXPECT_FALSE(file->is_directory);
    EXPECT_FALSE(file->is_link);
    EXPECT_EQ(file->size, 5u);
    auto dir = query_metadata(tmp / "d");
    ASSERT_TRUE(dir) << dir.error().message();
    EXPECT_TRUE(dir->is_directory);
    // Folders report a size of 0.
    EXPECT_EQ(dir->size, 0u);

    // Wine keeps file times as Unix times of the host, so the round trip stays
    // within what every file system here stores.
    const std::int64_t times[] = {0, 1, 1700000000, -1, -2000000000, 4102444800};
    // Each time is written and then read back unchanged. Nanoseconds must be 0 because only whole
    // seconds were set, and negative times are included.
    for (const std::int64_t t : times) {
        ASSERT_TRUE(set_modified_time(tmp / "f", t)) << t;
        auto m = query_metadata(tmp / "f");
        ASSERT_TRUE(m);
        EXPECT_EQ(m->modified_seconds, t);
        EXPECT_EQ(m->modified_nanos, 0u);
    }
    // FILETIME zero and values past its range are refused, never wrapped.
    for (const std::int64_t t : {std::int64_t{-11644473600}, std::int64_t{910692730086}, INT64_MIN, INT64_MAX}) {
        // Each out-of-range value must fail with InvalidInput.
        auto r = set_modified_time(tmp / "f", t);
        ASSERT_FALSE(r) << t;
        EXPECT_EQ(r.error().kind(), IoErrorKind::InvalidInput);
    }
    // The refused values left in place the last good time, which is the final entry of times.
    EXPECT_EQ(query_metadata(tmp / "f")->modified_seconds, 4102444800);

    ASSERT_TRUE(set_readonly(tmp / "f", true));
    EXPECT_TRUE(query_metadata(tmp / "f")->readonly);
    // The read-only bit is also checked with the Win32 call directly, not only through
    // query_metadata.
    const DWORD attributes = ::GetFileAttributesW((tmp / "f").c_str());
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_READONLY);
    ASSERT_TRUE(set_readonly(tmp / "f", false));
    EXPECT_FALSE(query_metadata(tmp / "f")->readonly);
}

TEST(Win32Files, RenameWithAndWithoutReplace) {
    Scratch tmp;
    put(tmp / "a", "A");
    put(tmp / "b", "B");
    // A no-replace rename onto an existing name fails with AlreadyExists and leaves both contents
    // as they were.
    auto refused = rename_no_replace(tmp / "a", tmp / "b");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), IoErrorKind::AlreadyExists);
    EXPECT_EQ(get(tmp / "a"), "A");
    EXPECT_EQ(get(tmp / "b"), "B");
    ASSERT_TRUE(rename_replace(tmp / "a", tmp / "b"));
    EXPECT_EQ(get(tmp / "b"), "A");
    EXPECT_FALSE(std::filesystem::exists(tmp / "a"));
    ASSERT_TRUE(rename_no_replace(tmp / "b", tmp / "c"));
    EXPECT_EQ(get(tmp / "c"), "A");
}

TEST(Win32Files, DirectoriesListingAndUnusualNames) {
    Scratch tmp;
    ASSERT_TRUE(orvanta::platform::create_directories(tmp / "x" / "y" / "z"));
    // create_directories accepts a path that already exists, while create_directory on an existing
    // folder reports AlreadyExists.
    ASSERT_TRUE(orvanta::platform::create_directories(tmp / "x" / "y"));  // existing is fine
    auto again = orvanta::platform::create_directory(tmp / "x");
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().kind(), IoErrorKind::AlreadyExists);

    // One ASCII name, one with an accented letter, and one made of a surrogate pair are each
    // stored under x.
    const std::wstring names[] = {L"plain.txt", L"caf\xE9", L"\xD83D\xDE00"};
    for (const auto& n : names) put(tmp / "x" / n, "content");
    auto listed = list_directory(tmp / "x");
    ASSERT_TRUE(listed) << listed.error().message();
    std::vector<std::wstring> got;
    // Names come back as native wide strings. Sorting both sides removes any dependence on listing
    // order.
    for (const auto& p : *listed) got.push_back(p.native());
    std::sort(got.begin(), got.end());
    std::vector<std::wstring> want(std::begin(names), std::end(names));
    // The folder y made by create_directories is listed too, so want holds four names.
    want.push_back(L"y");
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);

    auto of_file = list_directory(tmp / "x" / "plain.txt");
    ASSERT_FALSE(of_file);
    EXPECT_EQ(of_file.error().kind(), IoErrorKind::NotADirectory);
}

TEST(Win32Files, UnpairedSurrogateNamesAreListedAsTheyAre) {
    Scratch tmp;
    const std::wstring name = L"lone\xD800";
    auto created = File::create_new(tmp / name);
    // NTFS stores any 16-bit name; a Unix file system under Wine cannot.
    if (!created) GTEST_SKIP() << "this file system does not store unpaired surrogates";
    ASSERT_TRUE(created->close());
    auto listed = list_directory(tmp.path());
    ASSERT_TRUE(listed) << listed.error().message();
    // The Scratch folder holds only this file, so there must be exactly one entry, with the lone
    // surrogate kept rather than replaced.
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].native(), name);
    EXPECT_TRUE(query_metadata(tmp / name));
}

TEST(Win32Files, LongPathsUseTheExtendedForm) {
    Scratch tmp;
    std::filesystem::path deep = tmp.path();
    // Six components of 60 characters plus separators add about 366 characters, well past the
    // classic 260-character limit.
    for (int i = 0; i < 6; ++i) deep /= std::wstring(60, static_cast<wchar_t>(L'a' + i));
    ASSERT_GT(deep.native().size(), 300u);
    ASSERT_TRUE(orvanta::platform::create_directories(deep));
    put(deep / "file.txt", "deep");
    EXPECT_EQ(get(deep / "file.txt"), "deep");
    auto m = query_metadata(deep / "file.txt");
    ASSERT_TRUE(m) << m.error().message();
    EXPECT_EQ(m->size, 4u);
    // Rename, listing and removal must all work at this depth, not only create and read.
    ASSERT_TRUE(rename_no_replace(deep / "file.txt", deep / "moved.txt"));
    auto listed = list_directory(deep);
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].native(), L"moved.txt");
    ASSERT_TRUE(remove_file(deep / "moved.txt"));
}

}  // namespace
