// Placeholder extract flows until extraction is in place.
#include "orvanta/shell/flows.hpp"

namespace orvanta::shell {

namespace {
ShellResult<void> not_yet() { return std::unexpected(ShellError::from_message("not implemented yet")); }
}  // namespace

ShellResult<void> extract_here_flow(const NativePath&) { return not_yet(); }
ShellResult<void> extract_to_folder_flow(const NativePath&) { return not_yet(); }

}  // namespace orvanta::shell
