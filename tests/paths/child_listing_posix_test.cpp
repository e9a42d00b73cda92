// Listing a folder with its children's metadata gives, child by child, what
// querying each child by its whole path gives: links not followed, the same
// fields, and the same refusal of a whole path of PATH_MAX bytes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <map>
#include <string>

#include "orvanta/platform/fs.hpp"
#include "support/long_paths_posix.hpp"
#include "support/test_support.hpp"

namespace {

namespace fs = std::filesystem;
namespace platform = orvanta::platform;
using orvanta::test::TempDir;

// Every child's listed metadata is compared with what query_metadata returns for the child's full
// path.
TEST(ChildListing, EveryChildAsQueriedByItsWholePath) {
    TempDir tmp;
    const fs::path folder = orvanta::test::make_deep_folder(tmp.path());
    const std::size_t at_limit = orvanta::test::name_length_reaching_limit(folder);
    // A name of at_limit characters makes the full path hit the length limit, so querying it
    // fails; one character fewer still succeeds.
    const std::string just_below(at_limit - 1, 'a'), too_long(at_limit, 'b');
    orvanta::test::write_file(folder / "file", "12345");
    orvanta::test::write_file(folder / "readonly", "");
    // Mode 0444 removes every write bit, which the readonly field must report.
    ASSERT_EQ(::chmod((folder / "readonly").c_str(), 0444), 0);
    fs::create_directory(folder / "sub");
    // A relative link to "sub" inside the folder; it must be reported as a link, not as the
    // directory it points to.
    fs::create_symlink("sub", folder / "link");
    orvanta::test::create_file_in(folder, just_below);
    orvanta::test::create_file_in(folder, too_long);

    auto listed = platform::list_directory_with_metadata(folder);
    ASSERT_TRUE(listed) << listed.error().message();
    std::map<std::string, platform::IoResult<platform::Metadata>> by_name;
    // Keyed by name so each child can be looked up; the metadata may be a per-child error instead
    // of a value.
    for (auto& child : *listed) by_name.emplace(child.name.native(), std::move(child.metadata));
    // Six children: file, readonly, sub, link, and the two long names.
    ASSERT_EQ(by_name.size(), 6u);

    for (const auto& [name, got] : by_name) {
        // The reference answer, taken by full path.
        const auto expected = platform::query_metadata(folder / name);
        const std::string label = name.substr(0, 12);
        ASSERT_EQ(got.has_value(), expected.has_value()) << label;
        // Failures must match by message, so the listing fails a child for the same reason the
        // full-path query does.
        if (!expected) {
            EXPECT_EQ(got.error().message(), expected.error().message()) << label;
            continue;
        }
        EXPECT_EQ(got->is_link, expected->is_link) << label;
        EXPECT_EQ(got->is_directory, expected->is_directory) << label;
        EXPECT_EQ(got->readonly, expected->readonly) << label;
        EXPECT_EQ(got->size, expected->size) << label;
        EXPECT_EQ(got->modified_seconds, expected->modified_seconds) << label;
        EXPECT_EQ(got->modified_nanos, expected->modified_nanos) << label;
    }
    // The fixture does reach both sides of the limit and every kind of child.
    EXPECT_TRUE(by_name.at(just_below));
    ASSERT_FALSE(by_name.at(too_long));
    // The too-long child fails with the same message as ENAMETOOLONG from the system.
    EXPECT_EQ(by_name.at(too_long).error().message(), platform::IoError::from_os(ENAMETOOLONG).message());
    EXPECT_TRUE(by_name.at("link")->is_link);
    EXPECT_TRUE(by_name.at("sub")->is_directory);
    EXPECT_TRUE(by_name.at("readonly")->readonly);
    EXPECT_EQ(by_name.at("file")->size, 5u);
}

// A missing name, a file and a link to a directory all fail, and the metadata listing fails with
// the same message as the plain listing.
TEST(ChildListing, FolderThatCannotBeListedFails) {
    TempDir tmp;
    orvanta::test::write_file(tmp / "file", "");
    fs::create_directory(tmp / "sub");
    // The link is given an absolute target, so its failure shows that listing does not follow the
    // link into "sub".
    fs::create_directory_symlink(tmp / "sub", tmp / "link");
    for (const char* name : {"missing", "file", "link"}) {
        const auto got = platform::list_directory_with_metadata(tmp / name);
        const auto names = platform::list_directory(tmp / name);
        ASSERT_FALSE(names) << name;
        ASSERT_FALSE(got) << name;
        EXPECT_EQ(got.error().message(), names.error().message()) << name;
    }
}

}  // namespace
