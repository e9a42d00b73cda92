#pragma once
// The password dialog: a child process shows it and writes the typed password
// to its standard output (powershell.exe with a fixed script on Windows,
// orvanta-askpass elsewhere).

#include <string>
#include <string_view>
#include <vector>

#include "orvanta/core/secret.hpp"
#include "orvanta/platform/process.hpp"
#include "orvanta/shell/shell_error.hpp"

namespace orvanta::shell {

// Shows the dialog (twice-typed in confirmation mode) and returns the password
// exactly as typed, as UTF-8: never empty, never trimmed.
[[nodiscard]] ShellResult<core::SecretBytes> ask_password(bool confirm);

// The judgement of what the prompt child left: start failure, non-zero exit,
// output that is not UTF-8 and empty output each become their ShellError.
[[nodiscard]] ShellResult<core::SecretBytes> password_from_prompt(platform::IoResult<platform::CapturedOutput> outcome);

// The dialog script with the confirmation placeholder filled in ("$true" or "$false").
[[nodiscard]] std::string password_script(bool confirm);

// The powershell.exe arguments that run the script, the script last.
[[nodiscard]] std::vector<std::string> password_prompt_arguments(std::string_view script);

// The script as written, with its one placeholder.
extern const std::string_view kPasswordScriptTemplate;
extern const std::string_view kConfirmPlaceholder;

}  // namespace orvanta::shell
