// Placeholder flows until the archive engine is in place.
#include "orvanta/shell/flows.hpp"

namespace orvanta::shell {

namespace {
ShellResult<void> not_yet() { return std::unexpected(ShellError::from_message("not implemented yet")); }
}  // namespace

ShellResult<void> compress_flow(const std::vector<NativePath>& inputs) {
    if (inputs.empty()) return std::unexpected(ShellError::from_message("at least one path is required"));
    return not_yet();
}
ShellResult<void> compress_encrypt_flow(const std::vector<NativePath>& inputs) {
    if (inputs.empty()) return std::unexpected(ShellError::from_message("at least one path is required"));
    return not_yet();
}
ShellResult<void> extract_here_flow(const NativePath&) { return not_yet(); }
ShellResult<void> extract_to_folder_flow(const NativePath&) { return not_yet(); }

}  // namespace orvanta::shell
