#include "orvanta/shell/password_prompt.hpp"

#include <string_view>

#include "orvanta/platform/text.hpp"

namespace orvanta::shell {

ShellResult<core::SecretBytes> ask_password(bool confirm) {
    return password_from_prompt(platform::run_password_prompt(confirm, password_prompt_arguments(password_script(confirm))));
}

ShellResult<core::SecretBytes> password_from_prompt(platform::IoResult<platform::CapturedOutput> outcome) {
    if (!outcome) return std::unexpected(ShellError::with_context("failed to show password prompt", {outcome.error().message()}));
    // Only zero means a password was given; whatever a failed prompt printed is ignored.
    if (outcome->exit_code != 0) return std::unexpected(ShellError::from_message("password prompt was cancelled"));

    const std::string_view text(reinterpret_cast<const char*>(outcome->out.data()), outcome->out.size());
    if (const auto bad = platform::check_utf8(text)) {
        return std::unexpected(ShellError::with_context("password prompt returned non-UTF-8", {bad->message()}));
    }
    if (text.empty()) return std::unexpected(ShellError::from_message("password must not be empty"));
    // The captured buffer wipes itself when outcome goes out of scope.
    return core::SecretBytes(std::span<const std::uint8_t>(outcome->out));
}

}  // namespace orvanta::shell
