#pragma once
// The four flows. Each prints its summary line on success and returns one
// ShellError on failure.

#include <filesystem>
#include <optional>
#include <vector>

#include "orvanta/core/secret.hpp"
#include "orvanta/shell/shell_error.hpp"

namespace orvanta::shell {

using NativePath = std::filesystem::path;

[[nodiscard]] ShellResult<void> compress_flow(const std::vector<NativePath>& inputs);
[[nodiscard]] ShellResult<void> compress_encrypt_flow(const std::vector<NativePath>& inputs);
[[nodiscard]] ShellResult<void> extract_here_flow(const NativePath& archive);
[[nodiscard]] ShellResult<void> extract_to_folder_flow(const NativePath& archive);

// Opens and validates the archive; asks for a password (once, without
// confirmation) only when it is encrypted.
[[nodiscard]] ShellResult<std::optional<core::SecretBytes>> password_if_encrypted(const NativePath& archive);

}  // namespace orvanta::shell
