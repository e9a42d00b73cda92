#pragma once
// The writer's first phase: every entry the inputs will produce, in archive
// order, with the local path of each file's content.

#include <vector>

#include "orvanta/core/error.hpp"
#include "orvanta/core/format/manifest.hpp"

namespace orvanta::core {

// The pending list, kept as two parallel lists: the records become the
// manifest's entry list in place, and the source paths are dropped as soon
// as the last file is written. A source is held as the plain native string,
// because a NativePath also keeps its parsed components on the heap, which
// for a large tree costs several times the memory of the names themselves.
struct PendingList {
    std::vector<ManifestEntry> entries;              // filled as far as the listing can
    std::vector<NativePath::string_type> sources;    // a file's source path; empty for a directory

    // The local path of entry i's content (empty for a directory).
    [[nodiscard]] NativePath source(std::size_t i) const { return NativePath(sources[i]); }
    // Drops every source path once the last file is written.
    void release_sources() { sources = {}; }
};

// Input order, then depth-first pre-order with siblings sorted as byte
// strings; links are skipped; archive paths are unique.
[[nodiscard]] Result<PendingList> list_inputs(const std::vector<NativePath>& inputs);

}  // namespace orvanta::core
