/*
 * Maps the command word in arguments[1] to one of the four flows and hands it the remaining
 * arguments. run_command_program turns the flow's result into an exit status, printing the error's
 * report line to standard error on failure.
 */
#include "orvanta/shell/dispatch.hpp"

#include "orvanta/platform/system.hpp"
#include "orvanta/platform/text.hpp"
#include "orvanta/shell/flows.hpp"

namespace orvanta::shell {

ShellResult<void> dispatch(const std::vector<NativePath>& arguments) {
    if (arguments.size() < 2) return std::unexpected(ShellError::from_message("expected a shell command"));

    // The word is compared as text in which every ill-formed part is U+FFFD.
    const std::string word = platform::display_text(arguments[1]);
    // The size check above keeps begin() + 2 in range; rest may be empty, which the compress flows
    // refuse on their own.
    const std::vector<NativePath> rest(arguments.begin() + 2, arguments.end());

    if (word == "compress") return compress_flow(rest);
    if (word == "compress-encrypt") return compress_encrypt_flow(rest);
    if (word == "extract-here" || word == "extract-to-folder") {
        // Both extract words share this check, so a missing archive path gives one message for
        // either.
        if (rest.empty()) return std::unexpected(ShellError::from_message("expected archive path"));
        // Anything after the archive path is ignored.
        return word == "extract-here" ? extract_here_flow(rest.front()) : extract_to_folder_flow(rest.front());
    }
    return std::unexpected(ShellError::from_message("unsupported shell command `" + word + "`"));
}

int run_command_program(const std::vector<NativePath>& arguments) {
    auto outcome = dispatch(arguments);
    if (outcome) return 0;
    platform::write_stderr(outcome.error().report_line() + "\n");
    platform::flush_stdout();
    return 1;
}

}  // namespace orvanta::shell
