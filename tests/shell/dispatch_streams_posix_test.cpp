// orvanta-shell with standard streams that cannot take its output: a closed
// descriptor or a pipe nobody reads.
#include <gtest/gtest.h>

#include <cstring>

#include "posix_child_streams.hpp"
#include "programs.hpp"
#include "support/test_support.hpp"

namespace orvanta::test {
namespace {

struct StreamCase {
    std::string name;
    StreamSetup out;
    StreamSetup err;
};

// The error line cannot be delivered, yet the status must still say what happened.
TEST(Dispatch, UnwritableStandardErrorKeepsStatusOne) {
    const std::vector<StreamCase> cases = {
        {"standard error closed", StreamSetup::Captured, StreamSetup::Closed},
        {"standard error to a broken pipe", StreamSetup::Captured, StreamSetup::BrokenPipe},
        {"both to broken pipes", StreamSetup::BrokenPipe, StreamSetup::BrokenPipe},
        {"both closed", StreamSetup::Closed, StreamSetup::Closed},
    };
    for (const auto& c : cases) {
        const StreamRun r = run_with_streams(built_shell(), {"no-such-command"}, c.out, c.err);
        EXPECT_EQ(r.end_signal, 0) << c.name << ": ended by signal " << strsignal(r.end_signal);
        EXPECT_EQ(r.exit_code, 1) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
    }
}

// A successful run whose summary cannot be delivered still succeeds, and the
// summary never lands anywhere else (a file opened on the free descriptor 1).
TEST(Dispatch, UnwritableStandardOutputKeepsSuccess) {
    const std::vector<StreamCase> cases = {
        {"standard output captured", StreamSetup::Captured, StreamSetup::Captured},
        {"standard output closed", StreamSetup::Closed, StreamSetup::Captured},
        {"standard output to a broken pipe", StreamSetup::BrokenPipe, StreamSetup::Captured},
    };
    for (const auto& c : cases) {
        TempDir dir;
        write_file(dir / "report.txt", "quarterly numbers");
        const StreamRun r = run_with_streams(built_shell(), {"compress", (dir / "report.txt").string()}, c.out, c.err);
        EXPECT_EQ(r.end_signal, 0) << c.name << ": ended by signal " << strsignal(r.end_signal);
        EXPECT_EQ(r.exit_code, 0) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
        const std::string summary = "created " + (dir / "report.orv").string() + " with 1 entries\n";
        EXPECT_EQ(r.out, c.out == StreamSetup::Captured ? summary : "") << c.name;
        ASSERT_TRUE(std::filesystem::exists(dir / "report.orv")) << c.name;
        EXPECT_EQ(read_file(dir / "report.orv").find("created "), std::string::npos) << c.name;
        EXPECT_EQ(list_tree(dir.path()), (std::vector<std::string>{"report.orv", "report.txt"})) << c.name;
    }
}

}  // namespace
}  // namespace orvanta::test
