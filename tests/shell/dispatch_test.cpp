// The command line contract of orvanta-shell, run as a program: standard output,
// standard error and the exit status are compared exactly.
#include <gtest/gtest.h>

#include "programs.hpp"
#include "support/test_support.hpp"

namespace orvanta::test {
namespace {

// args are passed to orvanta-shell as given; err is the exact standard error expected.
struct DispatchCase {
    std::string name;
    std::vector<std::string> args;
    std::string err;
};

// Each failure leaves standard output empty, writes exactly one line and exits 1. The command word
// must match exactly: a different case, a trailing blank or a prefix is refused, and the refused
// word is quoted in backticks, with each invalid or truncated UTF-8 sequence shown as one
// replacement character.
TEST(Dispatch, FailuresReportOneLineAndStatusOne) {
    const std::vector<DispatchCase> cases = {
        {"no arguments", {}, "expected a shell command\n"},
        {"extract-here alone", {"extract-here"}, "expected archive path\n"},
        {"extract-to-folder alone", {"extract-to-folder"}, "expected archive path\n"},
        {"compress alone", {"compress"}, "at least one path is required\n"},
        {"compress-encrypt alone", {"compress-encrypt"}, "at least one path is required\n"},
        {"capitalised word", {"Compress", "a"}, "unsupported shell command `Compress`\n"},
        {"upper-case word", {"COMPRESS", "a"}, "unsupported shell command `COMPRESS`\n"},
        {"empty word", {""}, "unsupported shell command ``\n"},
        {"option", {"-h"}, "unsupported shell command `-h`\n"},
        {"prefix of a word", {"extract"}, "unsupported shell command `extract`\n"},
        {"word with a trailing blank", {"compress ", "a"}, "unsupported shell command `compress `\n"},
        {"invalid UTF-8", {"comp\xffress"}, "unsupported shell command `comp\xEF\xBF\xBDress`\n"},
        {"truncated sequence", {"x\xe2\x82"}, "unsupported shell command `x\xEF\xBF\xBD`\n"},
    };
    for (const auto& c : cases) {
        const ProgramResult r = run_program(built_shell(), c.args);
        EXPECT_EQ(r.out, "") << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.exit_code, 1) << c.name;
    }
}

// With standard output closed the error still reaches standard error and the status stays 1.
TEST(Dispatch, ClosedStandardOutputDoesNotChangeTheOutcome) {
    RunOptions options;
    options.close_stdout = true;
    const ProgramResult r = run_program(built_shell(), {"extract-here"}, options);
    EXPECT_EQ(r.err, "expected archive path\n");
    EXPECT_EQ(r.exit_code, 1);
}

}  // namespace
}  // namespace orvanta::test
