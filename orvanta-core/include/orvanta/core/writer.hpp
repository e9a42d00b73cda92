#pragma once
// The archive writer: lists every input first, refusing bad names before
// anything is created, then writes the new archive front to back in one pass.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "orvanta/core/error.hpp"
#include "orvanta/core/format/manifest.hpp"
#include "orvanta/core/secret.hpp"

namespace orvanta::core {

struct WriteOptions {
    // Present: the archive is encrypted with these (UTF-8) bytes. The writer
    // owns the password from the call on and wipes it when it returns.
    std::optional<SecretBytes> password;
    // Handed to the codec as it is; absent means the codec's default.
    std::optional<std::int32_t> level;
    Compression compression = Compression::Zstd;
};

// Packs the inputs (files and folders, in the given order) into a new archive
// at output, which must not exist yet. Returns the manifest as written.
// A failure before the output is created leaves nothing on disk; a later one
// leaves a partial file without a footer, which never opens as an archive.
[[nodiscard]] Result<Manifest> create_archive(const NativePath& output, const std::vector<NativePath>& inputs,
                                              WriteOptions options);

}  // namespace orvanta::core
