// orvanta-shell with standard streams that cannot take its output: a closed
// descriptor or a pipe nobody reads.
#include <gtest/gtest.h>

#include <cstring>

#include "posix_child_streams.hpp"
#include "programs.hpp"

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

}  // namespace
}  // namespace orvanta::test
