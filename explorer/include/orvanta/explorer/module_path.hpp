#pragma once
// The path of the extension's own file, captured once when it is loaded, and the
// files that ship beside it.

#include <filesystem>
#include <optional>

#include "orvanta/com/com_api.hpp"

namespace orvanta::explorer {

// Stores the path of the module given by the handle, unless a path is stored
// already or the system cannot tell the path; later captures are discarded.
void capture_module_path(HINSTANCE module);

// The captured path; nothing when no capture succeeded.
[[nodiscard]] const std::filesystem::path* captured_module_path() noexcept;

// The file of that name in the folder of the module path or, when no module
// path was captured, in the folder of the host's executable; nothing when
// neither is known.
[[nodiscard]] std::optional<std::filesystem::path> beside_module(const std::filesystem::path& file_name);

// The same choice, with both paths given.
[[nodiscard]] std::optional<std::filesystem::path> beside_module(const std::filesystem::path* module_path,
                                                                 const std::optional<std::filesystem::path>& host_path,
                                                                 const std::filesystem::path& file_name);

}  // namespace orvanta::explorer
