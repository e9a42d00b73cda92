// The password dialog: its script and arguments, and the judgement of what the
// prompt program left.
#include <gtest/gtest.h>

#include <cerrno>

#include "orvanta/shell/password_prompt.hpp"

namespace orvanta::shell {
namespace {

using platform::CapturedOutput;
using platform::IoError;
using platform::IoErrorKind;

// Counts overlapping matches, because each search restarts one byte after the previous match's
// start: "aa" occurs twice in "aaa".
std::size_t count_of(std::string_view text, std::string_view part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// With no double quote or backslash in the template, Windows command-line quoting has nothing to
// escape, so the script reaches the prompt program byte for byte. A single placeholder means
// filling it yields exactly one condition.
TEST(PasswordScript, SurvivesWindowsQuotingUnchanged) {
    EXPECT_EQ(count_of(kPasswordScriptTemplate, "\""), 0u);
    EXPECT_EQ(count_of(kPasswordScriptTemplate, "\\"), 0u);
    EXPECT_EQ(count_of(kPasswordScriptTemplate, kConfirmPlaceholder), 1u);
}

// The placeholder is replaced by "$true" or "$false", so a filled script is the template less the
// placeholder, plus 5 or 6 characters.
TEST(PasswordScript, PlaceholderFilledWithABoolean) {
    for (const bool confirm : {true, false}) {
        const std::string script = password_script(confirm);
        const std::string condition = confirm ? "if ($true) {" : "if ($false) {";
        EXPECT_EQ(count_of(script, condition), 1u) << confirm;
        EXPECT_EQ(count_of(script, kConfirmPlaceholder), 0u) << confirm;
        // For confirm == false: template size, minus the placeholder size, plus the 6 characters
        // of "$false".
        EXPECT_EQ(script.size(), kPasswordScriptTemplate.size() - kConfirmPlaceholder.size() + (confirm ? 5 : 6));
    }
}

// The parts of the exchange the command program relies on: UTF-8 output
// without a byte-order mark, the exit codes, no terminator after the password.
TEST(PasswordScript, HoldsTheContract) {
    // Fragments carry their leading indentation and trailing newlines, so each one also pins the
    // script's layout around the call or statement it names.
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
    // Exactly once rules out both a missing fragment and a duplicated one, such as a second
    // password write.
    for (const auto& f : fragments) EXPECT_EQ(count_of(kPasswordScriptTemplate, f), 1u) << f;
}

// Everything after -Command is taken as the script, so the script must be the final argument.
TEST(PasswordPromptArguments, ScriptComesLast) {
    const std::vector<std::string> expected = {"-NoProfile",       "-Sta",   "-WindowStyle", "Hidden",
                                               "-ExecutionPolicy", "Bypass", "-Command",     "the script"};
    EXPECT_EQ(password_prompt_arguments("the script"), expected);
}

// Builds the captured result of a prompt run from an exit code and the bytes it wrote to standard
// output.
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

// Only exit code 0 with non-empty, valid UTF-8 output yields a password, kept byte for byte,
// spaces and trailing line feed included. Any other code, even -1 for a signal, counts as a cancel
// and its output is ignored. The UTF-8 reports give the failing sequence's start and length. In
// "ab\xe2\x82", the three-byte lead at index 2 has only one continuation before the end, so the
// sequence is incomplete from index 2.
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
            // The streamed message is evaluated only when the assertion fails, so error() is read
            // only when there is no value.
            ASSERT_TRUE(result.has_value()) << c.name << ": " << result.error().report_line();
            EXPECT_EQ(result->view(), c.out) << c.name;
        } else {
            // ASSERT stops this iteration before error() could be read from a result that holds a
            // value.
            ASSERT_FALSE(result.has_value()) << c.name;
            EXPECT_EQ(result.error().report_line(), c.error) << c.name;
        }
    }
}

// When the prompt program cannot be started, the IoError becomes the single cause under a fixed
// message.
TEST(PasswordFromPrompt, StartFailureIsContextAroundTheIoError) {
    const auto result = password_from_prompt(std::unexpected(IoError::from_os(ENOEXEC)));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, "failed to show password prompt");
    EXPECT_EQ(result.error().causes, std::vector<std::string>{IoError::from_os(ENOEXEC).message()});
}

}  // namespace
}  // namespace orvanta::shell
