#pragma once
// The writer's first phase: every entry the inputs will produce, in archive
// order, with the local path of its source.

#include <vector>

#include "orvanta/core/error.hpp"
#include "orvanta/core/format/manifest.hpp"

namespace orvanta::core {

struct PendingEntry {
    ManifestEntry entry;  // filled as far as the listing can
    NativePath source;    // the local path to read a file's content from
};

// Input order, then depth-first pre-order with siblings sorted as byte
// strings; links are skipped; archive paths are unique.
[[nodiscard]] Result<std::vector<PendingEntry>> list_inputs(const std::vector<NativePath>& inputs);

}  // namespace orvanta::core
