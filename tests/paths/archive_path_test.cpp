#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "orvanta/core/paths/archive_path.hpp"
#include "orvanta/core/paths/repeated_paths.hpp"

namespace {

using orvanta::core::first_repeated_path;
using orvanta::core::ManifestEntry;
using orvanta::core::archive_path_from_local;
using orvanta::core::check_archive_path;
using orvanta::core::check_path_component;
using orvanta::core::Error;
using orvanta::core::join_archive_path;
using orvanta::core::NativePath;
using orvanta::core::Result;

struct RefusedPath {
    std::string path;
    std::string payload;  // the UnsafePath text
};

const std::vector<RefusedPath> refused_paths = {
    {"", ""},
    {"/etc/x", "/etc/x"},
    {"/", "/"},
    {"a//b", ""},
    {"a/", ""},
    {"./a", "."},
    {"a/./b", "."},
    {"a/../b", ".."},
    {"..", ".."},
    {"a/..", ".."},
    {"a\\b", "a\\b"},
    {"..\\x", "..\\x"},
    {"C:/x", "C:"},
    {"C:x", "C:x"},
    {"a/b:stream", "b:stream"},
    {"a/b/c:", "c:"},
    // The first refused component is the one named.
    {"x/../a:b", ".."},
    {"a:b/..", "a:b"},
};

const std::vector<std::string> accepted_paths = {
    "a",
    "a/b/c",
    ".hidden/x",
    "a./b",
    "a /b",
    " a/b ",
    "...",
    "CON",
    "x..y",
    "docs/\xc3\xbcml\xc3\xa4ut/\xe6\x96\x87\xe4\xbb\xb6.txt",
    // Look-alikes of the refused bytes are ordinary characters.
    "full\xef\xbc\x9awidth/colon",      // U+FF1A
    "full\xef\xbc\xbcwidth/backslash",  // U+FF3C
};

TEST(ArchivePath, RefusedPathsNameTheOffendingText) {
    for (const auto& c : refused_paths) {
        EXPECT_EQ(check_archive_path(c.path), std::unexpected(Error::unsafe_path(c.payload))) << c.path;
        // Joining refuses with the same value and never yields a path.
        EXPECT_EQ(join_archive_path("dest", c.path), std::unexpected(Error::unsafe_path(c.payload))) << c.path;
    }
}

TEST(ArchivePath, AcceptedPathsPassUnchanged) {
    for (const auto& path : accepted_paths) {
        EXPECT_TRUE(check_archive_path(path).has_value()) << path;
        for (std::size_t start = 0, slash = 0; slash != std::string::npos; start = slash + 1) {
            slash = path.find('/', start);
            const std::string component = path.substr(start, slash == std::string::npos ? slash : slash - start);
            EXPECT_TRUE(check_path_component(component).has_value()) << component;
        }
    }
}

TEST(ArchivePath, JoinAppendsEachComponentBelowTheDestination) {
    struct Case {
        NativePath destination;
        std::string archive_path;
        NativePath joined;
    };
    const std::vector<Case> cases = {
        {"dest", "a", "dest/a"},
        {"dest", "a/b/c", "dest/a/b/c"},
        {"dest/", "a/b", "dest/a/b"},  // no second separator
        {"/tmp/out", "x..y/...", "/tmp/out/x..y/..."},
        {"dest", "a /b", "dest/a /b"},
    };
    for (const auto& c : cases) EXPECT_EQ(join_archive_path(c.destination, c.archive_path), c.joined) << c.archive_path;
}

TEST(ArchivePath, JoinedPathsStayBelowTheDestination) {
    const NativePath destination = "/base/dest";
    for (const auto& path : accepted_paths) {
        const Result<NativePath> joined = join_archive_path(destination, path);
        ASSERT_TRUE(joined.has_value()) << path;
        const NativePath relative = joined->lexically_normal().lexically_relative(destination);
        ASSERT_FALSE(relative.empty()) << path;
        EXPECT_NE(*relative.begin(), "..") << path;
        EXPECT_TRUE(relative.is_relative()) << path;
    }
}

TEST(ArchivePath, ComponentRuleTable) {
    const std::vector<std::string> refused = {"", ".", "..", "\\", "a\\", ":", "a:", "\\\\server"};
    for (const auto& c : refused) EXPECT_EQ(check_path_component(c), std::unexpected(Error::unsafe_path(c))) << c;
}

TEST(ArchivePath, LocalPathsBecomeArchivePaths) {
    struct Case {
        NativePath local;
        Result<std::string> expected;
    };
    const auto unsafe = [](std::string text) { return std::unexpected(Error::unsafe_path(std::move(text))); };
    const std::vector<Case> cases = {
        {"in/file.txt", "in/file.txt"},
        {"./in/./file.txt", "in/file.txt"},
        {"in//file.txt", "in/file.txt"},
        {"in/file.txt/", "in/file.txt"},
        {"docs", "docs"},
        {"a./ b", "a./ b"},
        {"\xc3\xa4/\xe6\x96\x87", "\xc3\xa4/\xe6\x96\x87"},
        // Roots and parent references: the whole path as display text.
        {"../x", unsafe("../x")},
        {"in/../x", unsafe("in/../x")},
        {"..", unsafe("..")},
        {"/x", unsafe("/x")},
        {"/\xff", unsafe("/\xef\xbf\xbd")},
        {"../\xff", unsafe("../\xef\xbf\xbd")},
        // A name that is not UTF-8: the whole path, as a path.
        {"in/\xff.txt", std::unexpected(Error::non_utf8_path("in/\xff.txt"))},
        {"\xff/../x", std::unexpected(Error::non_utf8_path("\xff/../x"))},
        // A component refused by the component rule: that component.
        {"a:b", unsafe("a:b")},
        {"dir/a:b/c", unsafe("a:b")},
        {"in\\file.txt", unsafe("in\\file.txt")},
        {"C:x", unsafe("C:x")},
        // Nothing left.
        {"", unsafe("")},
        {".", unsafe(".")},
        {"./", unsafe("./")},
        {"././", unsafe("././")},
    };
    for (const auto& c : cases) {
        const Result<std::string> got = archive_path_from_local(c.local);
        EXPECT_EQ(got, c.expected) << c.local << " gave " << (got ? *got : got.error().diagnostic());
    }
}

TEST(RepeatedPaths, PathsAreComparedByExactBytes) {
    const std::vector<std::string> distinct = {
        "docs/a.txt", "Docs/a.txt", "docs/A.txt",
        "caf\xc3\xa9",   // precomposed
        "cafe\xcc\x81",  // decomposed: another path
        "docs", "docs/a.txt ",
    };
    std::vector<ManifestEntry> entries;
    for (const auto& path : distinct) entries.emplace_back().path = path;
    EXPECT_EQ(first_repeated_path(entries), std::nullopt);
    for (const std::string repeat : {"Docs/a.txt", "cafe\xcc\x81"}) {
        auto with_repeat = entries;
        with_repeat.emplace_back().path = repeat;
        EXPECT_EQ(first_repeated_path(with_repeat), distinct.size()) << repeat;
    }
}

// The sorted search must name the entry that one-by-one insertion stops at:
// the earliest repeat in list order, not the repeat of the earliest path, nor
// the repeat of the smallest path.
TEST(RepeatedPaths, FirstRepeatedPathIsWhereInsertionStops) {
    struct Case {
        std::vector<std::string> paths;
        std::optional<std::size_t> expected;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{"a"}, std::nullopt},
        {{"a", "b", "A", "a/b"}, std::nullopt},
        {{"a", "a"}, 1},
        {{"a", "b", "b", "a"}, 2},       // "a" sorts first and was listed first, but "b" repeats earlier
        {{"b", "a", "c", "a", "b"}, 3},
        {{"x", "x", "x"}, 1},            // a third copy is not the one reported
        {{"z", "y", "x", "y", "z", "x"}, 3},
        {{"docs", "docs/a", "docs/a ", "docs", "docs/a"}, 3},
    };
    for (const auto& c : cases) {
        std::vector<ManifestEntry> entries;
        for (const auto& path : c.paths) entries.emplace_back().path = path;
        EXPECT_EQ(first_repeated_path(entries), c.expected) << ::testing::PrintToString(c.paths);

        // The same answer as a set of seen paths gives when fed in order.
        std::unordered_set<std::string> seen;
        std::optional<std::size_t> stopped;
        for (std::size_t i = 0; i < c.paths.size() && !stopped; ++i) {
            if (!seen.insert(c.paths[i]).second) stopped = i;
        }
        EXPECT_EQ(stopped, c.expected) << ::testing::PrintToString(c.paths);
    }
}

}  // namespace
