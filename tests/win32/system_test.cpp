/*
 * Tests of Windows system services: the executable path and arguments, random bytes, the process
 * id, program lookup, running a child with captured output, and building a command line. The
 * command-line test round-trips arguments through windows_command_line and the system's
 * CommandLineToArgvW, so both must agree on quoting.
 */
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "orvanta/platform/command_line.hpp"
#include "orvanta/platform/process.hpp"
#include "orvanta/platform/system.hpp"

namespace {

using namespace orvanta::platform;

TEST(Win32System, ProgramPathAndArguments) {
    const NativePath self = current_executable_path();
    EXPECT_TRUE(self.is_absolute()) << self.string();
    // The test binary is expected to be named test_win32.exe.
    EXPECT_EQ(self.filename(), NativePath(L"test_win32.exe"));
    // Even with 0 and nullptr, at least one argument must come back, naming this program; its
    // extension is dropped before comparing.
    const auto args = process_arguments(0, nullptr);
    ASSERT_FALSE(args.empty());
    EXPECT_EQ(args[0].filename().replace_extension(), NativePath(L"test_win32"));
}

TEST(Win32System, RandomBytesDiffer) {
    const auto a = random_16();
    const auto b = random_16();
    // Two calls must give different results.
    EXPECT_NE(a, b);
    EXPECT_NE(a, decltype(a){});
}

TEST(Win32System, ProcessIdIsThisProcess) { EXPECT_NE(current_process_id(), 0u); }

TEST(Win32Process, MissingProgramIsNotFound) {
    auto r = find_program(L"orvanta-no-such-program.exe");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), IoErrorKind::NotFound);
    EXPECT_EQ(r.error().message(), "program not found");
}

TEST(Win32Process, CapturesOutputAndExitCode) {
    auto cmd = find_program(L"cmd.exe");
    ASSERT_TRUE(cmd) << cmd.error().message();
    // Arguments with blanks and quotes must reach the child as they are.
    const std::vector<std::string> args = {"/c", "echo a  b& exit 7"};
    auto r = run_captured(*cmd, args);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->exit_code, 7);
    // cmd ends echo output with CR LF.
    EXPECT_EQ(std::string(r->out.begin(), r->out.end()), "a  b\r\n");

    const std::vector<std::string> err_only = {"/c", "echo oops 1>&2"};
    auto e = run_captured(*cmd, err_only);
    ASSERT_TRUE(e) << e.error().message();
    EXPECT_EQ(e->exit_code, 0);
    EXPECT_TRUE(e->out.empty());  // standard error is read and dropped
}

TEST(Win32Process, LargeOutputOnBothStreamsDoesNotBlock) {
    auto cmd = find_program(L"cmd.exe");
    ASSERT_TRUE(cmd);
    // Far more than a pipe buffer on standard error before anything on standard
    // output: undrained, the child would block on its first stream.
    const std::vector<std::string> args = {
        "/c",
        "(for /L %i in (1,1,3000) do @echo err-%i-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx 1>&2) & "
        "(for /L %i in (1,1,3000) do @echo line-%i-xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx)"};
    // With 3000 lines on standard error written first, run_captured must drain both pipes while
    // the child runs to avoid a deadlock.
    auto r = run_captured(*cmd, args);
    ASSERT_TRUE(r) << r.error().message();
    EXPECT_EQ(r->exit_code, 0);
    const std::string out(r->out.begin(), r->out.end());
    // Only the first and last lines are checked, not the whole output.
    EXPECT_TRUE(out.starts_with("line-1-")) << out.substr(0, 40);
    EXPECT_NE(out.find("line-3000-"), std::string::npos);
}

}  // namespace

namespace {

TEST(Win32CommandLine, StandardSplitGivesTheArgumentsBack) {
    // The cases cover an empty argument, blanks, a tab, quotes, backslashes before quotes and at
    // the end, a line feed and non-ASCII text.
    const std::vector<std::wstring> args = {
        L"",         L"plain",       L"two words", L"tab\there",     L"quote\"inside", L"back\\slash",
        L"trail\\",  L"trail sp\\",  L"\\\"",      L"a\\\\\"b c",    L"\"",            L"line\nfeed",
        L"caf\xE9",  L"C:\\Program Files\\x\\"};
    const std::wstring line = orvanta::platform::windows_command_line(L"C:\\dir with blank\\prog.exe", args);
    int count = 0;
    // The system allocates the split array; it is freed with LocalFree after being copied into
    // got.
    wchar_t** split = ::CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(split, nullptr);
    std::vector<std::wstring> got(split, split + count);
    ::LocalFree(split);
    // argv[0] comes back as the program path, so the count is the arguments plus one, and a path
    // with blanks must come back whole.
    ASSERT_EQ(got.size(), args.size() + 1);
    EXPECT_EQ(got[0], L"C:\\dir with blank\\prog.exe");
    for (std::size_t i = 0; i < args.size(); ++i) {
        EXPECT_EQ(got[i + 1], args[i]) << "argument " << i << " in " << std::filesystem::path(line).string();
    }
}

}  // namespace
