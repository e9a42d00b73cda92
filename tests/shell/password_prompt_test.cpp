// The password dialog: its script and arguments, the judgement of the prompt's
// output, and the whole exchange with a fake prompt program.
#include <gtest/gtest.h>

#include <algorithm>

#include "orvanta/shell/password_prompt.hpp"
#include "programs.hpp"
#include "support/test_support.hpp"

namespace orvanta::shell {
namespace {

namespace fs = std::filesystem;
using platform::CapturedOutput;
using platform::IoError;
using platform::IoErrorKind;
using test::ProgramResult;
using test::RunOptions;
using test::TempDir;

std::size_t count_of(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

TEST(PasswordScript, SurvivesWindowsQuotingUnchanged) {
    EXPECT_EQ(count_of(kPasswordScriptTemplate, "\""), 0u);
    EXPECT_EQ(count_of(kPasswordScriptTemplate, "\\"), 0u);
    EXPECT_EQ(count_of(kPasswordScriptTemplate, kConfirmPlaceholder), 1u);
}

TEST(PasswordScript, PlaceholderFilledWithABoolean) {
    for (const bool confirm : {true, false}) {
        const std::string script = password_script(confirm);
        const std::string condition = confirm ? "if ($true) {" : "if ($false) {";
        EXPECT_EQ(count_of(script, condition), 1u) << confirm;
        EXPECT_EQ(count_of(script, kConfirmPlaceholder), 0u) << confirm;
        EXPECT_EQ(script.size(), kPasswordScriptTemplate.size() - kConfirmPlaceholder.size() + (confirm ? 5 : 6));
    }
}

// The parts of the exchange the command program relies on: UTF-8 output
// without a byte-order mark, the exit codes, no terminator after the password.
TEST(PasswordScript, HoldsTheContract) {
    const std::vector<std::string> fragments = {
        "[Console]::OutputEncoding = New-Object System.Text.UTF8Encoding $false\n",
        "Add-Type -AssemblyName System.Windows.Forms\n",
        "Add-Type -AssemblyName System.Drawing\n",
        "function Read-OrvantaPassword {\n    param([string]$Message)\n",
        "$box.UseSystemPasswordChar = $true\n",
        "$form.AcceptButton = $ok\n",
        "$form.CancelButton = $cancel\n",
        "    if ($result -ne [System.Windows.Forms.DialogResult]::OK) {\n        exit 2\n",
        "$password = Read-OrvantaPassword 'Password:'\n",
        "$confirmation = Read-OrvantaPassword 'Confirm password:'\n",
        "if ($password -cne $confirmation) {\n",
        "[System.Windows.Forms.MessageBox]::Show('Passwords do not match.', 'Orvanta')\n        exit 3\n",
        "[Console]::Out.Write($password)\nexit 0\n",
    };
    for (const auto& f : fragments) EXPECT_EQ(count_of(kPasswordScriptTemplate, f), 1u) << f;
}

TEST(PasswordPromptArguments, ScriptComesLast) {
    const std::vector<std::string> expected = {"-NoProfile",       "-Sta",   "-WindowStyle", "Hidden",
                                               "-ExecutionPolicy", "Bypass", "-Command",     "the script"};
    EXPECT_EQ(password_prompt_arguments("the script"), expected);
}

CapturedOutput captured(int exit_code, std::string_view out) {
    CapturedOutput c;
    c.exit_code = exit_code;
    c.out.assign(out.begin(), out.end());
    return c;
}

struct OutcomeCase {
    std::string name;
    int exit_code;
    std::string out;
    std::string error;  // empty: the password is out
};

TEST(PasswordFromPrompt, JudgesExitCodeAndOutput) {
    const std::vector<OutcomeCase> cases = {
        {"password", 0, "secret", ""},
        {"blanks and non-ASCII kept", 0, " p\xc3\xa4ssword  ", ""},
        {"line feed kept", 0, "pw\n", ""},
        {"cancelled", 2, "", "password prompt was cancelled"},
        {"mismatch", 3, "", "password prompt was cancelled"},
        {"other code, output ignored", 7, "secret", "password prompt was cancelled"},
        {"ended by a signal", -1, "", "password prompt was cancelled"},
        {"empty", 0, "", "password must not be empty"},
        {"invalid byte", 0, "\xff", "password prompt returned non-UTF-8: invalid utf-8 sequence of 1 bytes from index 0"},
        {"truncated sequence", 0, "ab\xe2\x82",
         "password prompt returned non-UTF-8: incomplete utf-8 byte sequence from index 2"},
        {"surrogate half", 0, "a\xed\xa0\x80", "password prompt returned non-UTF-8: invalid utf-8 sequence of 1 bytes from index 1"},
        {"bad continuation", 0, "\xe2\x82x", "password prompt returned non-UTF-8: invalid utf-8 sequence of 2 bytes from index 0"},
    };
    for (const auto& c : cases) {
        const auto result = password_from_prompt(captured(c.exit_code, c.out));
        if (c.error.empty()) {
            ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().report_line();
            EXPECT_EQ(result->view(), c.out) << c.name;
        } else {
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error().report_line(), c.error) << c.name;
        }
    }
}

TEST(PasswordFromPrompt, StartFailureIsContextAroundTheIoError) {
    const auto result = password_from_prompt(std::unexpected(IoError::from_os(ENOEXEC)));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "failed to show password prompt");
    EXPECT_EQ(result.error().causes, std::vector<std::string>{"Exec format error (os error 8)"});
}

// A folder with a copy of the probe program (which calls ask_password) and,
// beside it or elsewhere, fake prompt programs written as shell scripts.
class FakePrompt : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(dir / "bin");
        fs::copy_file(test::built_password_probe(), probe());
    }

    fs::path probe() const { return dir / "bin" / "probe"; }

    // Writes an executable orvanta-askpass into folder with body after the shebang line.
    void write_fake(const fs::path& folder, std::string_view body, bool executable = true) const {
        fs::create_directories(folder);
        test::write_file(folder / "orvanta-askpass", "#!/bin/sh\n" + std::string(body) + "\n");
        fs::permissions(folder / "orvanta-askpass", executable ? fs::perms::owner_all : fs::perms::owner_read);
    }

    // Runs the probe with PATH set to search_path (system folders for the fake's tools come first).
    ProgramResult ask(bool confirm, const std::string& search_path = "/usr/bin:/bin",
                      std::optional<fs::path> cwd = std::nullopt) const {
        RunOptions options;
        options.env_overrides["PATH"] = search_path;
        options.cwd = std::move(cwd);
        return test::run_program(probe(), confirm ? std::vector<std::string>{"confirm"} : std::vector<std::string>{},
                                 options);
    }

    TempDir dir;
};

struct FakeCase {
    std::string name;
    std::string body;
    bool confirm;
    std::string out;
    std::string err;
};

TEST_F(FakePrompt, ExitCodeAndOutputReachTheCaller) {
    const std::string mebibyte = "head -c 1048576 /dev/zero | tr '\\0' ";
    const std::vector<FakeCase> cases = {
        {"non-ASCII with trailing blanks", "printf 'p\\303\\244ssword  '", false, "p\xc3\xa4ssword  ", ""},
        {"cancelled", "exit 2", false, "", "password prompt was cancelled\n"},
        {"mismatch", "exit 3", true, "", "password prompt was cancelled\n"},
        {"other failure with output", "printf secret; exit 7", false, "", "password prompt was cancelled\n"},
        {"ended by a signal", "printf secret; kill -9 $$", false, "", "password prompt was cancelled\n"},
        {"empty", "exit 0", false, "", "password must not be empty\n"},
        {"invalid byte", "printf '\\377'", false, "",
         "password prompt returned non-UTF-8: invalid utf-8 sequence of 1 bytes from index 0\n"},
        {"truncated sequence", "printf 'ab\\342\\202'", false, "",
         "password prompt returned non-UTF-8: incomplete utf-8 byte sequence from index 2\n"},
        {"no argument in single mode", "printf '%s:%s' $# \"$*\"", false, "0:", ""},
        {"--confirm in confirmation mode", "printf '%s:%s' $# \"$*\"", true, "1:--confirm", ""},
        {"standard input is empty", "cat; printf done", false, "done", ""},
        // Standard error fills first: a prompt read one pipe after the other would hang here.
        {"a mebibyte on each pipe", mebibyte + "e >&2; " + mebibyte + "o", false, std::string(1 << 20, 'o'), ""},
    };
    for (const auto& c : cases) {
        write_fake(dir / "bin", c.body);
        const ProgramResult r = ask(c.confirm);
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.exit_code, c.err.empty() ? 0 : 1) << c.name;
    }
}

struct SearchCase {
    std::string name;
    std::vector<std::pair<std::string, std::string>> fakes;  // folder below dir, the output it prints
    std::string search_path;                                 // "@" stands for dir
    std::string out;
    std::string err;
};

TEST_F(FakePrompt, SearchesOwnFolderThenPathNeverTheCurrentDirectory) {
    const std::string not_found = "failed to show password prompt: program not found\n";
    const std::vector<SearchCase> cases = {
        {"own folder", {{"bin", "own"}}, "/usr/bin:/bin", "own", ""},
        {"own folder before PATH", {{"bin", "own"}, {"p", "path"}}, "@/p:/usr/bin:/bin", "own", ""},
        {"PATH in order", {{"p", "first"}, {"q", "second"}}, "/usr/bin:@/p:@/q", "first", ""},
        {"nowhere", {}, "/usr/bin:/bin", "", not_found},
        {"PATH empty", {}, "", "", not_found},
        {"only in the current directory", {{"cwd", "cwd"}, {"cwd/rel", "rel"}}, "/usr/bin::.:rel:/bin", "", not_found},
    };
    for (const auto& c : cases) {
        TempDir scratch;
        fs::remove(dir / "bin" / "orvanta-askpass");
        for (const auto& [folder, out] : c.fakes) {
            const fs::path target = folder == "bin" ? dir / "bin" : scratch / folder;
            write_fake(target, "printf " + out);
        }
        fs::create_directories(scratch / "cwd");
        std::string search_path = c.search_path;
        for (auto at = search_path.find('@'); at != std::string::npos; at = search_path.find('@'))
            search_path.replace(at, 1, scratch.path().string());
        const ProgramResult r = ask(false, search_path, scratch / "cwd");
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.exit_code, c.err.empty() ? 0 : 1) << c.name;
    }
}

TEST_F(FakePrompt, NonExecutableFileIsPassedOver) {
    write_fake(dir / "bin", "printf own", false);
    write_fake(dir / "p", "printf path");
    const ProgramResult r = ask(false, "/usr/bin:/bin:" + (dir / "p").string());
    EXPECT_EQ(r.out, "path");
    EXPECT_EQ(r.exit_code, 0);
}

TEST_F(FakePrompt, ProgramThatCannotStart) {
    test::write_file(dir / "bin" / "orvanta-askpass", "not a program\n");
    fs::permissions(dir / "bin" / "orvanta-askpass", fs::perms::owner_all);
    const ProgramResult r = ask(false);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "failed to show password prompt: Exec format error (os error 8)\n");
    EXPECT_EQ(r.exit_code, 1);
}

}  // namespace
}  // namespace orvanta::shell
