// Another process swaps folders and final names for links while an
// extraction runs. Folders the extraction holds open may still receive the
// files meant for them (the folder that was checked, wherever it now is), but
// a link planted meanwhile is never followed, and nothing reaches the folder
// outside the destination.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "between_entries.hpp"
#include "engine_fixtures.hpp"
#include "orvanta/platform/fs.hpp"
#include "orvanta/platform/text.hpp"

namespace orvanta::test {
namespace {

#ifdef ORVANTA_FAULT_INJECTION

std::string display(const fs::path& p) { return platform::display_text(p); }

// dest/a moves to dest/a.moved and a link to the outside folder takes its name.
void swap_for_link(const Sandbox& box) {
    fs::rename(box.dest() / "a", box.dest() / "a.moved");
    fs::create_directory_symlink(box.outside() / "inner", box.dest() / "a");
}

TEST(ExtractionChainPosix, FolderSwappedForALinkBetweenEntries) {
    struct Entry {
        std::string path;
        bool directory;
    };
    struct Case {
        const char* name;
        std::vector<Entry> entries;  // files hold their own path as content
        std::size_t swap_during;     // 1-based file entry
        std::vector<std::string> landed;  // below dest: where every file ended up
        std::string refused;              // below dest: the link UnsafePath names; "" for success
    };
    const Case cases[] = {
        {"next file in the folder held open", {{"a/1", false}, {"a/2", false}}, 1, {"a.moved/1", "a.moved/2"}, ""},
        {"a deeper folder below the folder held open",
         {{"a/b/1", false}, {"a/c/2", false}, {"a/c", true}},
         1,
         {"a.moved/b/1", "a.moved/c/2"},
         ""},
        {"back to the folder after another one", {{"a/1", false}, {"b/2", false}, {"a/3", false}}, 1, {}, "a"},
        {"a directory entry reached again from the top",
         {{"a/1", false}, {"b/2", false}, {"a/sub", true}},
         1,
         {},
         "a"},
        {"swapped before it was ever reached", {{"x/1", false}, {"a", true}}, 1, {}, "a"},
    };
    for (const bool overwrite : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (overwrite ? ", overwrite on" : ", overwrite off"));
            Sandbox box;
            fs::create_directories(box.dest() / "a");
            ArchiveBuilder builder;
            for (const Entry& e : c.entries) {
                if (e.directory) {
                    builder.add_directory(e.path);
                } else {
                    builder.add_file(e.path, e.path);
                }
            }
            BetweenEntries racer({{c.swap_during, [&] { swap_for_link(box); }}});
            const auto result = box.extract(builder, overwrite);
            box.expect_contained();
            EXPECT_TRUE(fs::is_empty(box.outside() / "inner"));
            if (!c.refused.empty()) {
                ASSERT_FALSE(result);
                EXPECT_EQ(result.error().message(), "unsafe archive path `" + display(box.dest() / c.refused) + "`");
                continue;
            }
            ASSERT_TRUE(result) << message_of(result);
            for (const std::string& landed : c.landed) {
                const std::string original = "a" + landed.substr(std::string("a.moved").size());
                EXPECT_EQ(read_file(box.dest() / fs::path(landed)), original) << landed;
            }
        }
    }
}

// A directory entry's folder swapped for a link after its files: its metadata
// at the end goes to the link itself, never to the link's target, and the
// refusal is reported.
TEST(ExtractionChainPosix, DirectoryMetadataNeverReachesAPlantedLinksTarget) {
    Sandbox box;
    ArchiveBuilder builder;
    ManifestEntry& folder = builder.add_directory("a");
    folder.modified_unix_seconds = 1000000000;
    folder.readonly = true;
    builder.add_file("a/1", "one");
    const auto target_before = platform::query_metadata(box.outside() / "inner");
    ASSERT_TRUE(target_before);
    BetweenEntries racer({{1, [&] { swap_for_link(box); }}});
    const auto result = box.extract(builder);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), ErrorKind::Io);
    const auto target_after = platform::query_metadata(box.outside() / "inner");
    ASSERT_TRUE(target_after);
    EXPECT_EQ(target_after->modified_seconds, target_before->modified_seconds);
    EXPECT_FALSE(target_after->readonly);
    EXPECT_EQ(read_file(box.dest() / "a.moved" / "1"), "one");
    box.expect_contained();
}

// Links planted at the final name while the file is decoded.
TEST(ExtractionChainPosix, LinksAppearingAtTheFinalNameWhileDecoding) {
    struct Case {
        const char* name;
        std::function<void(const Sandbox&, const fs::path&)> plant;
        bool overwrite;
        bool replaced;  // the link itself is replaced by the file; else OutputPathExists
    };
    const auto to_outside_file = [](const Sandbox& b, const fs::path& at) {
        fs::create_symlink(b.outside() / "sentinel.txt", at);
    };
    const auto to_outside_folder = [](const Sandbox& b, const fs::path& at) {
        fs::create_directory_symlink(b.outside() / "inner", at);
    };
    const auto dangling = [](const Sandbox& b, const fs::path& at) { fs::create_symlink(b.root() / "nowhere", at); };
    const Case cases[] = {
        {"link to a file, overwrite off", to_outside_file, false, false},
        {"link to a folder, overwrite off", to_outside_folder, false, false},
        {"dangling link, overwrite off", dangling, false, false},
        {"link to a folder, overwrite on", to_outside_folder, true, false},
        {"link to a file, overwrite on", to_outside_file, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sandbox box;
        const fs::path target = box.dest() / "d" / "a.txt";
        ArchiveBuilder builder;
        builder.add_file("d/a.txt", "extracted");
        BetweenEntries racer({{1, [&] { c.plant(box, target); }}});
        const auto result = box.extract(builder, c.overwrite);
        box.expect_contained();
        EXPECT_FALSE(fs::exists(box.root() / "nowhere"));
        EXPECT_TRUE(fs::is_empty(box.outside() / "inner"));
        if (c.replaced) {
            ASSERT_TRUE(result) << message_of(result);
            EXPECT_FALSE(fs::is_symlink(target));
            EXPECT_EQ(read_file(target), "extracted");
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), "output path already exists: " + platform::quoted_form(target));
        EXPECT_TRUE(fs::is_symlink(target));
    }
}

#endif

}  // namespace
}  // namespace orvanta::test
