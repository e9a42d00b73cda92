// Extraction keeps the open folders from the destination down to the last
// folder it reached and walks only the levels a new entry does not share with
// them. Whatever the order of the entries, the result must be what a fresh
// walk from the destination gives, and the checks at a file's final name must
// still see what stands there when the file is moved.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "between_entries.hpp"
#include "engine_fixtures.hpp"
#include "orvanta/platform/fault_injection.hpp"
#include "orvanta/platform/fs.hpp"
#include "orvanta/platform/text.hpp"

namespace orvanta::test {
namespace {

std::string quoted(const fs::path& p) { return platform::quoted_form(p); }

// A path below folder given with "/", spelled with the system's separator as
// extraction's own messages spell it.
fs::path below(const fs::path& folder, std::string_view relative) {
    return (folder / fs::path(relative)).make_preferred();
}

// One entry of a hand-made archive: a directory when content is empty.
struct Entry {
    std::string path;
    std::optional<std::string> content;
};

ArchiveBuilder archive_of(const std::vector<Entry>& entries) {
    ArchiveBuilder builder;
    for (const Entry& e : entries) {
        if (e.content) {
            builder.add_file(e.path, *e.content);
        } else {
            builder.add_directory(e.path);
        }
    }
    return builder;
}

std::int64_t modified_seconds(const fs::path& p) {
    auto m = platform::query_metadata(p);
    EXPECT_TRUE(m) << p;
    return m ? m->modified_seconds : 0;
}

// Entry orders a hostile or merely unusual archive may have. Each either
// extracts to exactly the listed tree or fails naming the listed path.
TEST(ExtractionChain, EntryOrdersEndWhereAFreshWalkWould) {
    struct Case {
        const char* name;
        std::vector<Entry> entries;
        std::map<std::string, std::string> tree;  // empty: the extraction fails
        std::string refused;                      // relative to dest, named by OutputPathExists
    };
    const Case cases[] = {
        {"names that share a prefix but not a folder",
         {{"a/b/x", "1"}, {"ab/y", "2"}, {"a/b/z", "3"}, {"a/bc/w", "4"}, {"a/b/c/v", "5"}, {"a/b/u", "6"}, {"ab", {}}},
         {{"a", "dir"},
          {"a/b", "dir"},
          {"a/b/x", "file:1"},
          {"a/b/z", "file:3"},
          {"a/b/u", "file:6"},
          {"a/b/c", "dir"},
          {"a/b/c/v", "file:5"},
          {"a/bc", "dir"},
          {"a/bc/w", "file:4"},
          {"ab", "dir"},
          {"ab/y", "file:2"}},
         {}},
        {"directory entries after the files in them, then back inside",
         {{"a/b/1", "1"}, {"a/b", {}}, {"a/2", "2"}, {"a", {}}, {"a/b/3", "3"}, {"c", {}}, {"a/b/c/4", "4"}},
         {{"a", "dir"},
          {"a/2", "file:2"},
          {"a/b", "dir"},
          {"a/b/1", "file:1"},
          {"a/b/3", "file:3"},
          {"a/b/c", "dir"},
          {"a/b/c/4", "file:4"},
          {"c", "dir"}},
         {}},
        {"a same-named folder at another depth",
         {{"a/a/a", "deep"}, {"a/a", {}}, {"a/x", "1"}, {"a/a/b/a", "deeper"}},
         {{"a", "dir"},
          {"a/a", "dir"},
          {"a/a/a", "file:deep"},
          {"a/a/b", "dir"},
          {"a/a/b/a", "file:deeper"},
          {"a/x", "file:1"}},
         {}},
        {"a file, then a directory entry through it", {{"a", "file"}, {"a/b", {}}}, {}, "a"},
        {"a file beside kept folders, then a directory entry through it",
         {{"a/b/x", "1"}, {"a/c", "file"}, {"a/c/d", {}}},
         {},
         "a/c"},
        {"a deeper directory entry, then a file of its parent's name", {{"a/b/c", {}}, {"a/b", "file"}}, {}, "a/b"},
        {"files in a folder, then a file of that folder's name",
         {{"a/b/x", "1"}, {"a/b/y", "2"}, {"a/b", "file"}},
         {},
         "a/b"},
    };
    for (const bool overwrite : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (overwrite ? ", overwrite on" : ", overwrite off"));
            Sandbox box;
            const auto result = box.extract(archive_of(c.entries), overwrite);
            box.expect_contained();
            if (c.tree.empty()) {
                ASSERT_FALSE(result);
                EXPECT_EQ(result.error().message(),
                          "output path already exists: " + quoted(below(box.dest(), c.refused)));
                continue;
            }
            ASSERT_TRUE(result) << message_of(result);
            EXPECT_EQ(snapshot(box.dest()), c.tree);
        }
    }
}

// Deeper than the folders kept open: the levels below them are walked again
// for every entry, and must still be the right ones, for files and for the
// times of directory entries applied at the end.
TEST(ExtractionChain, TreesDeeperThanTheKeptFolders) {
    std::string trunk = "t";
    for (int level = 1; level < 70; ++level) trunk += "/t";
    std::string shallow = "t";
    for (int level = 1; level < 66; ++level) shallow += "/t";
    ArchiveBuilder builder;
    builder.add_directory(trunk + "/x").modified_unix_seconds = 1100000000;
    builder.add_file(trunk + "/x/1", "x1");
    builder.add_file(trunk + "/y/1", "y1");
    builder.add_directory(trunk + "/y").modified_unix_seconds = 1200000000;
    builder.add_file("top", "top");
    builder.add_file(trunk + "/x/2", "x2");
    builder.add_file(shallow + "/s/1", "s1");
    builder.add_directory(shallow).modified_unix_seconds = 1300000000;
    builder.add_file(trunk + "/y/x/1", "yx1");
    builder.add_directory(trunk + "/y/x").modified_unix_seconds = 1400000000;
    Sandbox box;
    const auto result = box.extract(builder);
    ASSERT_TRUE(result) << message_of(result);
    EXPECT_EQ(*result, (core::ExtractSummary{6, 4}));
    const fs::path deep = box.dest() / fs::path(trunk);
    EXPECT_EQ(read_file(deep / "x" / "1"), "x1");
    EXPECT_EQ(read_file(deep / "x" / "2"), "x2");
    EXPECT_EQ(read_file(deep / "y" / "1"), "y1");
    EXPECT_EQ(read_file(deep / "y" / "x" / "1"), "yx1");
    EXPECT_EQ(read_file(box.dest() / fs::path(shallow) / "s" / "1"), "s1");
    EXPECT_EQ(read_file(box.dest() / "top"), "top");
    EXPECT_EQ(modified_seconds(deep / "x"), 1100000000);
    EXPECT_EQ(modified_seconds(deep / "y"), 1200000000);
    EXPECT_EQ(modified_seconds(box.dest() / fs::path(shallow)), 1300000000);
    EXPECT_EQ(modified_seconds(deep / "y" / "x"), 1400000000);
    // Nothing strayed into a folder of another depth.
    std::size_t files = 0;
    for (const auto& [path, kind] : snapshot(box.dest())) files += kind.starts_with("file:") ? 1 : 0;
    EXPECT_EQ(files, 6u);
    box.expect_contained();
}

#ifdef ORVANTA_FAULT_INJECTION

// Objects another process puts at a file's final name while the file is being
// decoded: the move must find them, whatever the first check saw.
TEST(ExtractionChain, ObjectsAppearingAtTheFinalNameWhileDecoding) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> appear;
        bool overwrite;
        bool replaced;  // false: OutputPathExists and the object stays
    };
    const auto a_file = [](const fs::path& p) { write_file(p, "appeared"); };
    const auto a_readonly_file = [](const fs::path& p) {
        write_file(p, "appeared");
        ASSERT_TRUE(platform::set_readonly(p, true));
    };
    const auto a_folder = [](const fs::path& p) {
        fs::create_directory(p);
        write_file(p / "inside", "appeared");
    };
    const Case cases[] = {
        {"file, overwrite off", a_file, false, false},
        {"read-only file, overwrite off", a_readonly_file, false, false},
        {"folder, overwrite off", a_folder, false, false},
        {"folder, overwrite on", a_folder, true, false},
        {"file, overwrite on", a_file, true, true},
        {"read-only file, overwrite on", a_readonly_file, true, true},
    };
    for (const Case& c : cases) {
        for (const char* const where : {"a.txt", "sub/a.txt"}) {
            SCOPED_TRACE(std::string(c.name) + ", " + where);
            Sandbox box;
            const fs::path target = below(box.dest(), where);
            ArchiveBuilder builder;
            builder.add_file("first.txt", "first");
            builder.add_file(where, "extracted");
            BetweenEntries racer({{2, [&] { c.appear(target); }}});
            const auto result = box.extract(builder, c.overwrite);
            EXPECT_EQ(racer.files(), 2u);
            box.expect_contained();
            EXPECT_EQ(read_file(box.dest() / "first.txt"), "first");
            if (c.replaced) {
                ASSERT_TRUE(result) << message_of(result);
                EXPECT_EQ(read_file(target), "extracted");
                continue;
            }
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error().message(), "output path already exists: " + quoted(target));
            EXPECT_EQ(read_file(fs::is_directory(target) ? target / "inside" : target), "appeared");
        }
    }
}

// A move that fails for another reason than a taken name: with nothing at
// the name the move's own error is reported, with something that appeared
// there (overwrite off) it is OutputPathExists; the temporary file goes
// either way.
TEST(ExtractionChain, FailedMoveIsJudgedByWhatStandsAtTheName) {
    struct Case {
        const char* name;
        bool overwrite;
        bool file_appears;
        std::string error;  // "" for the move's own Io error
    };
    const Case cases[] = {
        {"nothing there, overwrite off", false, false, ""},
        {"nothing there, overwrite on", true, false, ""},
        {"a file appeared, overwrite off", false, true, "exists"},
    };
    const std::string denied = platform::IoError::from_os(platform::fault::os_code_for(EACCES)).message();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        const fs::path target = box.dest() / "a.txt";
        ArchiveBuilder builder;
        builder.add_file("a.txt", "extracted");
        BetweenEntries racer({{1, [&] {
                                   if (c.file_appears) write_file(target, "appeared");
                                   platform::fault::arm(platform::fault::Operation::Rename, 1, EACCES);
                               }}});
        const auto result = box.extract(builder, c.overwrite);
        platform::fault::disarm_all();
        box.expect_contained();
        ASSERT_FALSE(result);
        if (c.error.empty()) {
            EXPECT_EQ(result.error().message(), "I/O error: " + denied);
            EXPECT_FALSE(fs::exists(target));
        } else {
            EXPECT_EQ(result.error().message(), "output path already exists: " + quoted(target));
            EXPECT_EQ(read_file(target), "appeared");
        }
    }
}

#endif

}  // namespace
}  // namespace orvanta::test
