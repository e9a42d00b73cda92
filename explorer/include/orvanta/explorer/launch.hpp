#pragma once
// Starting orvanta-shell for the selected items.

#include "orvanta/com/com_api.hpp"
#include "orvanta/explorer/command_kind.hpp"

namespace orvanta::explorer {

inline constexpr std::u16string_view text_invalid_utf16 = u"selected path is not valid UTF-16";
inline constexpr std::u16string_view text_module_not_found = u"failed to locate orvanta-explorer.dll";
inline constexpr std::u16string_view text_launch_failed = u"failed to launch orvanta-shell.exe";

// Reads the file-system paths of all items, then starts orvanta-shell beside the
// module: one process with all paths, or for ExtractToFolder one per path,
// stopping at the first that cannot be started. Nothing is started when any item
// cannot be read. Never waits for a started process.
[[nodiscard]] HRESULT launch_shell(CommandKind kind, IShellItemArray* items);

}  // namespace orvanta::explorer
