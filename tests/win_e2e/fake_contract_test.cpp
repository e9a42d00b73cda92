// The fake powershell.exe itself: started the way the command program starts
// it, it answers as told; started any other way, it says what was wrong. The
// command tests rely on both.
#include <gtest/gtest.h>

#include "fake_powershell/protocol.hpp"
#include "orvanta/shell/password_prompt.hpp"
#include "support/test_support.hpp"

namespace orvanta::test::win_e2e {
namespace {

namespace protocol = fake_powershell;

// One start of the fake and what it must answer. The exit code 7 comes from the control file's
// "exit 7" line, so 7 means the fake accepted the start and answered as told, while
// kContractBroken means it rejected the start.
struct FakeCase {
    std::string name;
    std::vector<std::string> args;
    int exit_code;          // expected
    std::string report{};   // a text the report must hold; none expected when empty
    std::string cwd_line{};  // the control file's cwd line, if any
};

TEST(FakeDialog, AnswersWhenStartedAsAgreedAndReportsEverythingElse) {
    const std::string asking = shell::password_script(false);
    auto arguments = [](std::string script) { return shell::password_prompt_arguments(script); };
    // Copies the agreed arguments and drops the one at index, so the fake counts one argument
    // short of its fixed total.
    auto without = [&](std::size_t index) {
        auto args = arguments(asking);
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(index));
        return args;
    };
    // A leading double quote breaks the quoting rule that the fake checks in the script text.
    std::string quoted = asking;
    quoted.insert(0, "\"");
    std::string crlf = shell::password_script(true);
    // Puts a carriage return before the first line feed of the confirming script, turning that
    // line ending into CRLF.
    crlf.insert(crlf.find('\n'), "\r");

    // Each report string only has to appear somewhere in the fake's report. The last case names a
    // folder that does not exist, so the directory the child inherited can never match it.
    const std::vector<FakeCase> cases = {
        {"as agreed, asking", arguments(asking), 7},
        {"as agreed, confirming", arguments(shell::password_script(true)), 7},
        {"an argument missing", without(1), protocol::kContractBroken, "expected 9 arguments"},
        {"arguments out of order", [&] { auto a = arguments(asking); std::swap(a[0], a[1]); return a; }(),
         protocol::kContractBroken, "argument 1 is -Sta, expected -NoProfile"},
        {"a script with a double quote", arguments(quoted), protocol::kContractBroken, "script holds a double quote"},
        {"a script with a carriage return", arguments(crlf), protocol::kContractBroken,
         "script holds a carriage return"},
        {"a script that is not the dialog script", arguments("exit 0 " + asking), protocol::kContractBroken,
         "script differs from the dialog script at byte 0"},
        {"neither literal", arguments("$password = 1"), protocol::kContractBroken,
         "holds neither 'if ($true) {' nor 'if ($false) {'"},
        {"another current directory", arguments(asking), protocol::kContractBroken, "current directory is",
         "cwd C:\\no\\such\\folder\n"},
    };
    // Each case gets its own folder, so the runs and report files from one case never reach the
    // next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir bin;
        const fs::path fake = bin / "powershell.exe";
        // The fake reads its control file from its own folder, so a copy sits beside the files
        // this case writes.
        fs::copy_file(ORVANTA_FAKE_POWERSHELL_PATH, fake);
        write_file(bin / protocol::kControlFile, "exit 7\n" + c.cwd_line);

        const ProgramResult r = run_program(fake, c.args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        const fs::path report = bin / protocol::kReportFile;
        // The fake writes a report only when some contract point failed, so an accepted start must
        // leave no report file.
        if (c.report.empty()) {
            EXPECT_FALSE(fs::exists(report)) << read_file(report);
        } else {
            ASSERT_TRUE(fs::exists(report));
            EXPECT_NE(read_file(report).find(c.report), std::string::npos) << read_file(report);
        }
        // The fake appends to the runs file before it checks anything, so the file exists even
        // when the start is rejected.
        EXPECT_TRUE(fs::exists(bin / protocol::kRunsFile));
    }
}

}  // namespace
}  // namespace orvanta::test::win_e2e
