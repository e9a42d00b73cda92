// Times and read-only flags of extracted entries, and the order in which
// directories get theirs.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>

#include "engine_fixtures.hpp"
#include "orvanta/platform/fs.hpp"

namespace orvanta::test {
namespace {

constexpr std::int64_t kFiletimeZero = -11644473600;
constexpr std::int64_t kLatestFiletime = 910692730085;

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

platform::Metadata metadata_of(const fs::path& p) {
    auto m = platform::query_metadata(p);
    EXPECT_TRUE(m) << p;
    return m ? *m : platform::Metadata{};
}

// What the time of an extracted entry must look like.
struct TimeCase {
    const char* name;
    std::optional<std::int64_t> recorded;
    std::function<bool(std::int64_t got, std::int64_t started)> fits;
    std::string error;  // empty: the extraction succeeds
};

TEST(ExtractionMetadata, RecordedTimes) {
    const auto exactly = [](std::int64_t want) { return [want](std::int64_t got, std::int64_t) { return got == want; }; };
    const auto extraction_time = [](std::int64_t got, std::int64_t started) { return got >= started - 2; };
    const TimeCase cases[] = {
        {"absent", std::nullopt, extraction_time, ""},
        {"recent", 1700000000, exactly(1700000000), ""},
        {"epoch", 0, exactly(0), ""},
        {"before 1970", -315619200, exactly(-315619200), ""},
        // The file system may clamp times it cannot hold; that they were
        // applied at all is what shows here.
        {"first FILETIME second", kFiletimeZero + 1, [](std::int64_t got, std::int64_t) { return got < 0; }, ""},
        {"last FILETIME second", kLatestFiletime,
         [](std::int64_t got, std::int64_t started) { return got > started + 100LL * 365 * 86400; }, ""},
        {"below FILETIME", kFiletimeZero - 1, extraction_time, ""},
        {"above FILETIME", kLatestFiletime + 1, extraction_time, ""},
        {"most negative", std::numeric_limits<std::int64_t>::min(), extraction_time, ""},
        {"FILETIME zero", kFiletimeZero, extraction_time, "I/O error: cannot set file timestamp to 0"},
    };
    for (const bool directory : {false, true}) {
        for (const TimeCase& c : cases) {
            const std::string where = std::string(c.name) + (directory ? " (directory)" : " (file)");
            ArchiveBuilder builder;
            ManifestEntry& entry = directory ? builder.add_directory("entry") : builder.add_file("entry", "content");
            entry.modified_unix_seconds = c.recorded;
            entry.readonly = true;
            Sandbox box;
            const std::int64_t started = now_seconds();
            const auto result = box.extract(builder);
            box.expect_contained();
            const fs::path extracted = box.dest() / "entry";
            // A failing time still comes after the move: the verified file is in place.
            ASSERT_TRUE(fs::exists(extracted)) << where;
            if (!directory) {
                EXPECT_EQ(read_file(extracted), "content") << where;
            }
            const platform::Metadata meta = metadata_of(extracted);
            EXPECT_TRUE(c.fits(meta.modified_seconds, started)) << where << ": " << meta.modified_seconds;
            if (c.error.empty()) {
                ASSERT_TRUE(result) << where << ": " << message_of(result);
                EXPECT_TRUE(meta.readonly) << where;
            } else {
                ASSERT_FALSE(result) << where;
                EXPECT_EQ(result.error().message(), c.error) << where;
                EXPECT_FALSE(meta.readonly) << where << ": the flag comes after the time";
            }
        }
    }
}

// The flag is set or cleared for every entry, whatever the object had before.
TEST(ExtractionMetadata, ReadOnlyFlagIsAlwaysApplied) {
    for (const bool readonly : {false, true}) {
        for (const bool was_readonly : {false, true}) {
            Sandbox box;
            fs::create_directories(box.dest() / "dir");
            if (was_readonly) {
                ASSERT_TRUE(platform::set_readonly(box.dest() / "dir", true));
            }
            ArchiveBuilder builder;
            builder.add_directory("dir").readonly = readonly;
            builder.add_file("file", "x").readonly = readonly;
            const auto result = box.extract(builder);
            ASSERT_TRUE(result) << message_of(result);
            EXPECT_EQ(metadata_of(box.dest() / "dir").readonly, readonly) << was_readonly;
            EXPECT_EQ(metadata_of(box.dest() / "file").readonly, readonly) << was_readonly;
        }
    }
}

// Directory metadata comes after every file: creating files inside a folder
// would change its time, and a read-only folder must still receive them.
TEST(ExtractionMetadata, DirectoriesGetTheirMetadataLast) {
    ArchiveBuilder builder;
    ManifestEntry& timed = builder.add_directory("timed");
    timed.modified_unix_seconds = 1500000000;
    ManifestEntry& locked = builder.add_directory("locked");
    locked.readonly = true;
    locked.modified_unix_seconds = 1400000000;
    builder.add_file("timed/a.txt", "a").modified_unix_seconds = 1300000000;
    builder.add_file("locked/b.txt", "b");
    builder.add_file("timed/later/c.txt", "c");
    Sandbox box;
    const auto result = box.extract(builder);
    ASSERT_TRUE(result) << message_of(result);
    EXPECT_EQ(*result, (core::ExtractSummary{3, 2}));
    EXPECT_EQ(metadata_of(box.dest() / "timed").modified_seconds, 1500000000);
    EXPECT_EQ(metadata_of(box.dest() / "timed" / "a.txt").modified_seconds, 1300000000);
    EXPECT_EQ(read_file(box.dest() / "locked" / "b.txt"), "b");
    const platform::Metadata locked_meta = metadata_of(box.dest() / "locked");
    EXPECT_TRUE(locked_meta.readonly);
    EXPECT_EQ(locked_meta.modified_seconds, 1400000000);
    box.expect_contained();
}

// Pending directories are visited from the last to the first: a/b before a.
// With a/b's time refused, a must not have received its own yet.
TEST(ExtractionMetadata, DeeperDirectoryBeforeItsParent) {
    ArchiveBuilder builder;
    builder.add_directory("a").modified_unix_seconds = 1500000000;
    builder.add_directory("a/b").modified_unix_seconds = kFiletimeZero;
    Sandbox box;
    const auto result = box.extract(builder);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message(), "I/O error: cannot set file timestamp to 0");
    EXPECT_TRUE(fs::is_directory(box.dest() / "a" / "b"));
    EXPECT_NE(metadata_of(box.dest() / "a").modified_seconds, 1500000000);

    // And the other way round a is reached: both times are applied.
    ArchiveBuilder good;
    good.add_directory("a").modified_unix_seconds = 1500000000;
    good.add_directory("a/b").modified_unix_seconds = 1400000000;
    Sandbox box2;
    ASSERT_TRUE(box2.extract(good));
    EXPECT_EQ(metadata_of(box2.dest() / "a").modified_seconds, 1500000000);
    EXPECT_EQ(metadata_of(box2.dest() / "a" / "b").modified_seconds, 1400000000);
}

}  // namespace
}  // namespace orvanta::test
