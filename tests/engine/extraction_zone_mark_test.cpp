// The archive's zone mark handed on to every extracted file: read once per
// archive, written onto each verified temporary file before its move, never
// onto folders, and never a reason for an extraction to fail. The system calls
// are replaced by stand-ins here, so this runs where files carry no mark.
#include <gtest/gtest.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "engine_fixtures.hpp"
#include "orvanta/platform/fault_injection.hpp"
#include "orvanta/platform/zone_mark.hpp"

namespace orvanta::test {
namespace {

#ifdef ORVANTA_FAULT_INJECTION

using platform::ZoneMark;

ZoneMark mark_of(std::string_view text) { return ZoneMark(text.begin(), text.end()); }

const ZoneMark& internet_mark() {
    static const ZoneMark mark = mark_of("[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=about:internet\r\n");
    return mark;
}

// Files in manifest order, so the nth write belongs to the nth file.
const std::vector<std::pair<std::string, std::string>>& files() {
    static const std::vector<std::pair<std::string, std::string>> list = {
        {"a.txt", "alpha"},
        {"docs/b.txt", "beta"},
        {"docs/sub/c.bin", noise(200000, 7)},
        {"empty.txt", ""},
    };
    return list;
}

ArchiveBuilder tree() {
    ArchiveBuilder builder;
    builder.add_file(files()[0].first, files()[0].second);
    builder.add_directory("docs");
    builder.add_file(files()[1].first, files()[1].second);
    builder.add_directory("docs/sub").readonly = true;
    builder.add_file(files()[2].first, files()[2].second);
    builder.add_file(files()[3].first, files()[3].second).readonly = true;
    return builder;
}

// What one write stand-in saw of the destination at the moment it was called.
struct WriteSeen {
    ZoneMark mark;
    bool final_name_taken;
    std::vector<std::string> temporaries;
    std::string temporary_content;
};

// One extraction of the tree with the zone mark calls replaced.
class MarkedExtraction {
public:
    MarkedExtraction() = default;
    MarkedExtraction(const MarkedExtraction&) = delete;
    MarkedExtraction& operator=(const MarkedExtraction&) = delete;
    ~MarkedExtraction() { platform::fault::replace_zone_mark_calls({}); }

    // Extracts the tree with read returning what_is_read and every write
    // answering write_result; records what each call saw.
    core::Result<core::ExtractSummary> extract(std::optional<ZoneMark> what_is_read,
                                               platform::IoResult<void> write_result = {}) {
        tree().write(box.archive());
        platform::fault::replace_zone_mark_calls({
            [this, what_is_read](const platform::File&) {
                ++reads;
                return what_is_read;
            },
            [this, write_result](const platform::File&, std::span<const std::uint8_t> mark) {
                WriteSeen seen{ZoneMark(mark.begin(), mark.end()), false, temporary_files(box.dest()), {}};
                if (writes.size() < files().size()) {
                    seen.final_name_taken = fs::exists(box.dest() / files()[writes.size()].first);
                }
                if (seen.temporaries.size() == 1) seen.temporary_content = read_file(box.dest() / seen.temporaries[0]);
                writes.push_back(std::move(seen));
                return write_result;
            },
        });
        return box.extract_written();
    }

    void expect_all_files_extracted() {
        for (const auto& [path, content] : files()) EXPECT_EQ(read_file(box.dest() / path), content) << path;
    }

    Sandbox box;
    int reads = 0;
    std::vector<WriteSeen> writes;
};

TEST(ZoneMarkCarried, EveryVerifiedFileGetsTheMarkBeforeItsMove) {
    MarkedExtraction run;
    const auto& writes = run.writes;
    const auto result = run.extract(internet_mark());
    ASSERT_TRUE(result) << message_of(result);
    EXPECT_EQ(*result, (core::ExtractSummary{4, 2}));
    EXPECT_EQ(run.reads, 1);
    // One write per file, none for the two folders.
    ASSERT_EQ(writes.size(), files().size());
    for (std::size_t i = 0; i < writes.size(); ++i) {
        const std::string& path = files()[i].first;
        EXPECT_EQ(writes[i].mark, internet_mark()) << path;
        EXPECT_FALSE(writes[i].final_name_taken) << path << " was under its name before it had the mark";
        ASSERT_EQ(writes[i].temporaries.size(), 1u) << path;
        EXPECT_EQ(writes[i].temporary_content, files()[i].second) << path << " was marked before it was whole";
    }
    run.expect_all_files_extracted();
    run.box.expect_contained();
}

TEST(ZoneMarkCarried, OnlyMarksOfAPlausibleSizeAreCarried) {
    struct Case {
        const char* name;
        std::optional<ZoneMark> read;
        bool carried;
    };
    const Case cases[] = {
        {"no mark", std::nullopt, false},
        {"empty mark", ZoneMark{}, false},
        {"largest mark", ZoneMark(platform::kMaxZoneMarkSize, 'x'), true},
        {"oversized mark", ZoneMark(platform::kMaxZoneMarkSize + 1, 'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MarkedExtraction run;
        const auto result = run.extract(c.read);
        ASSERT_TRUE(result) << message_of(result);
        EXPECT_EQ(run.reads, 1);
        EXPECT_EQ(run.writes.size(), c.carried ? files().size() : 0u);
        if (c.carried) {
            EXPECT_EQ(run.writes.front().mark, *c.read);
        }
        run.expect_all_files_extracted();
        run.box.expect_contained();
    }
}

TEST(ZoneMarkCarried, FailingWritesChangeNothing) {
    MarkedExtraction run;
    const auto denied = platform::IoError::from_os(platform::fault::os_code_for(EACCES));
    const auto result = run.extract(internet_mark(), std::unexpected(denied));
    ASSERT_TRUE(result) << message_of(result);
    EXPECT_EQ(*result, (core::ExtractSummary{4, 2}));
    // Every file is still tried, and every one still arrives.
    EXPECT_EQ(run.writes.size(), files().size());
    run.expect_all_files_extracted();
    run.box.expect_contained();
}

#else
TEST(ZoneMarkCarried, NeedsFaultInjection) { GTEST_SKIP() << "built without ORVANTA_FAULT_INJECTION"; }
#endif

}  // namespace
}  // namespace orvanta::test
