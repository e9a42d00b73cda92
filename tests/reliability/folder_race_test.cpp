// A folder made by another process between an extraction's query and its own
// creation of it, simulated with fault injection (so it runs on every system).
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "orvanta/core/extraction.hpp"
#include "orvanta/core/writer.hpp"
#include "orvanta/platform/fault_injection.hpp"
#include "reliability_fixtures.hpp"

namespace orvanta::test {
namespace {

#ifdef ORVANTA_FAULT_INJECTION
// The race two processes extracting at once run into by chance, made certain: a query
// finds no folder, and by the time the folder is created another process has
// made it. Here each metadata query of an extraction into a destination that
// already holds the tree's folders misses in turn; the creation that follows
// such a miss finds the folder there, which must count as the folder wanted,
// never as an I/O error "File exists".
TEST(Concurrency, FolderMadeMeanwhileByAnotherProcessIsAccepted) {
    TempDir dir;
    materialize(dir / "src", small_tree());
    const fs::path archive = dir / "docs.orv";
    ASSERT_TRUE(core::create_archive(archive, {dir / "src" / "docs"}, {}));
    int run = 0;
    const auto fresh_destination = [&] {
        const fs::path dest = dir / ("dest" + std::to_string(run++));
        fs::create_directories(dest / "docs" / "sub" / "deeper");
        return dest;
    };

    using platform::fault::Operation;
    const std::uint64_t before = platform::fault::calls(Operation::Metadata);
    ASSERT_TRUE(core::extract_archive(archive, fresh_destination(), {}));
    const std::uint64_t total = platform::fault::calls(Operation::Metadata) - before;

    const std::string not_found = platform::IoError::from_os(platform::fault::os_code_for(ENOENT)).message();
    int extracted = 0;
    for (std::uint64_t nth = 1; nth <= total; ++nth) {
        const std::string context = "query " + std::to_string(nth) + " of " + std::to_string(total) + " misses";
        const fs::path dest = fresh_destination();
        platform::fault::arm(Operation::Metadata, nth, ENOENT);
        const auto result = core::extract_archive(archive, dest, {});
        platform::fault::disarm_all();
        EXPECT_EQ(temporary_files(dest), std::vector<std::string>{}) << context;
        expect_final_files_verified(dest, small_tree(), context);
        if (!result) {
            // Some queries are the last word on what is there.
            EXPECT_EQ(result.error().message(), "I/O error: " + not_found) << context;
            continue;
        }
        ++extracted;
        expect_complete(dest, small_tree(), context);
    }
    EXPECT_GT(extracted, 0);
}
#endif

}  // namespace
}  // namespace orvanta::test
