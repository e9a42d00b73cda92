#pragma once
// Names of the archive a compress flow creates and of the folder an extraction
// creates, chosen beside the input and numbered when the first choice is taken.
// These functions only read metadata; they create nothing.

#include <filesystem>
#include <vector>

#include "orvanta/shell/shell_error.hpp"

namespace orvanta::shell {

using NativePath = std::filesystem::path;

// The archive for the inputs (at least one): "{name}.orv" beside a single input
// (a regular file's stem, otherwise the whole file name), "archive.orv" beside
// the first of several. Fails when a single input has no portable name.
[[nodiscard]] ShellResult<NativePath> archive_path_for_inputs(const std::vector<NativePath>& inputs);

// The folder to extract an archive into: its stem, beside it.
[[nodiscard]] ShellResult<NativePath> folder_path_for_archive(const NativePath& archive);

// The candidate when it is free, else the first free of "stem (1).ext" ...
// "stem (999).ext"; fails when all are taken. A path is taken when its metadata
// can be read with links followed.
[[nodiscard]] ShellResult<NativePath> free_output_path(const NativePath& candidate);

}  // namespace orvanta::shell
