// Archives written by the writer and extracted again give back the same tree:
// content, structure, times to the second and read-only flags.
#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "engine_fixtures.hpp"
#include "orvanta/core/writer.hpp"
#include "orvanta/platform/fs.hpp"

namespace orvanta::test {
namespace {

// A negative seconds count, before the 1970 epoch, used for the old file and old folder to
// exercise times on that side.
constexpr std::int64_t k1960 = -315619200;

struct Node {
    std::string kind;     // "file:<content>" or "dir"
    // Modification time in whole seconds, as query_metadata reports it.
    std::int64_t mtime;
    bool readonly;
};

// Keys are paths relative to root; an entry whose metadata cannot be read records a failure and is
// left out of the map.
std::map<std::string, Node> describe(const fs::path& root) {
    std::map<std::string, Node> out;
    for (const auto& [rel, kind] : snapshot(root)) {
        auto meta = platform::query_metadata(root / rel);
        EXPECT_TRUE(meta) << rel;
        if (meta) out[rel] = Node{kind, meta->modified_seconds, meta->readonly};
    }
    return out;
}

// ASSERT_TRUE inside a helper returns only from the helper, so a failed call here lets the calling
// test go on.
void set_time(const fs::path& p, std::int64_t seconds) { ASSERT_TRUE(platform::set_modified_time(p, seconds)) << p; }

// A tree with nested and empty folders, empty and large files, names beyond
// ASCII and names differing only in case, read-only objects and times on
// both sides of 1970.
void build_tree(const fs::path& tree) {
    fs::create_directories(tree / "nested" / "deeper" / "deepest");
    fs::create_directories(tree / "nested" / "empty inner");
    fs::create_directories(tree / "empty folder");
    fs::create_directories(tree / "grüße");
    fs::create_directories(tree / "read-only folder");
    fs::create_directories(tree / "old folder");
    write_file(tree / "nested" / "deeper" / "deepest" / "leaf.txt", "deep down");
    write_file(tree / "nested" / "note.md", "# note\n");
    write_file(tree / "empty.txt", "");
    std::string big = noise(1 << 20, 11);
    // One MiB of noise followed by many repeated lines gives the large file both a
    // hard-to-compress and a compressible part.
    for (int i = 0; i < 40000; ++i) big += "line " + std::to_string(i) + " of a compressible part\n";
    write_file(tree / "big.bin", big);
    write_file(tree / "grüße" / "日本語.txt", "こんにちは");
    write_file(tree / "Case.txt", "upper");
    write_file(tree / "case.txt", "lower");
    write_file(tree / "read-only.txt", "cannot change me");
    write_file(tree / "read-only folder" / "inside.txt", "inside");
    write_file(tree / "old.txt", "from the sixties");
    write_file(tree / "old folder" / "newer.txt", "newer");

    std::int64_t t = 1600000000;
    for (const auto& [rel, kind] : snapshot(tree)) {
        // Each file gets its own time, 3601 seconds after the previous one in snapshot order, so
        // the first file gets 1600003601.
        if (kind.starts_with("file:")) set_time(tree / rel, t += 3601);
    }
    // Set after the loop, so it overrides the time the loop gave old.txt.
    set_time(tree / "old.txt", k1960);
    ASSERT_TRUE(platform::set_readonly(tree / "read-only.txt", true));
    // Folder times last, deepest first, as creating children changes them.
    const char* folders[] = {"nested/deeper/deepest", "nested/deeper", "nested/empty inner", "nested",
                             "empty folder",          "grüße",         "read-only folder",   ""};
    // t keeps rising, so every folder time is later than every file time; the empty string is the
    // tree root itself.
    for (const char* folder : folders) set_time(tree / folder, t += 86400);
    // Set after newer.txt was written inside it, so creating the child cannot move this time.
    set_time(tree / "old folder", k1960 - 86400);
    // Marked read-only last, after its child was written and its time set.
    ASSERT_TRUE(platform::set_readonly(tree / "read-only folder", true));
}

struct RoundTripCase {
    const char* name;
    Compression compression;
    bool encrypted;
};

void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, ExtractedTreeEqualsTheSource) {
    const RoundTripCase& c = GetParam();
    TempDir dir;
    const fs::path tree = dir / "source" / "tree";
    build_tree(tree);
    // Described from the source folder, so "tree" itself is an entry, matching the extracted
    // dest/tree.
    const auto source = describe(dir / "source");

    core::WriteOptions write;
    write.compression = c.compression;
    if (c.encrypted) write.password = core::SecretBytes(std::string_view("pässwort"));
    const auto written = core::create_archive(dir / "tree.orv", {tree}, std::move(write));
    ASSERT_TRUE(written) << written.error().message();

    // Taken before extraction starts; the 2-second slack below allows for clock rounding.
    const std::int64_t started =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    core::ExtractOptions extract;
    if (c.encrypted) extract.password = core::SecretBytes(std::string_view("pässwort"));
    const auto summary = core::extract_archive(dir / "tree.orv", dir / "dest", std::move(extract));
    ASSERT_TRUE(summary) << summary.error().message();
    EXPECT_EQ(summary->files + summary->directories, written->entries.size());
    // Nine directories: tree, nested, deeper, deepest, empty inner, empty folder, grüße, read-only
    // folder and old folder.
    EXPECT_EQ(summary->directories, 9u);

    const auto extracted = describe(dir / "dest");
    // Equal sizes plus every source path found means the extraction added nothing.
    ASSERT_EQ(extracted.size(), source.size());
    for (const auto& [rel, want] : source) {
        const auto got = extracted.find(rel);
        ASSERT_NE(got, extracted.end()) << rel;
        EXPECT_EQ(got->second.kind, want.kind) << rel;
        EXPECT_EQ(got->second.readonly, want.readonly) << rel;
        if (want.mtime < 0) {
            // No time is recorded before 1970: the entry keeps its extraction time.
            EXPECT_GE(got->second.mtime, started - 2) << rel;
        } else {
            EXPECT_EQ(got->second.mtime, want.mtime) << rel;
        }
    }
    EXPECT_EQ(temporary_files(dir / "dest"), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Engine, RoundTrip,
                         ::testing::Values(RoundTripCase{"zstd", Compression::Zstd, false},
                                           RoundTripCase{"xz", Compression::Xz, false},
                                           RoundTripCase{"zstd_encrypted", Compression::Zstd, true},
                                           RoundTripCase{"xz_encrypted", Compression::Xz, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The same archive extracted twice: the second run finds every file taken.
TEST(RoundTrip, SecondExtractionFindsTheFilesTaken) {
    TempDir dir;
    fs::create_directories(dir / "in" / "sub");
    write_file(dir / "in" / "sub" / "a.txt", "a");
    ASSERT_TRUE(core::create_archive(dir / "in.orv", {dir / "in"}, {}));
    ASSERT_TRUE(core::extract_archive(dir / "in.orv", dir / "dest", {}));
    const auto again = core::extract_archive(dir / "in.orv", dir / "dest", {});
    ASSERT_FALSE(again);
    // The error names the file: directories that already exist are not reported as taken.
    EXPECT_EQ(again.error(), core::Error::output_path_exists(dir / "dest" / "in" / "sub" / "a.txt"));

    core::ExtractOptions overwrite;
    overwrite.overwrite = true;
    const auto replaced = core::extract_archive(dir / "in.orv", dir / "dest", std::move(overwrite));
    ASSERT_TRUE(replaced) << replaced.error().message();
    // One file and two directories, in and sub.
    EXPECT_EQ(*replaced, (core::ExtractSummary{1, 2}));
    EXPECT_EQ(read_file(dir / "dest" / "in" / "sub" / "a.txt"), "a");
}

}  // namespace
}  // namespace orvanta::test
