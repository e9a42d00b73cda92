#pragma once
// The duplicate rule: archive paths compared as exact byte strings, so
// Docs/a.txt and docs/a.txt are different paths.

#include <cstddef>
#include <optional>
#include <span>

#include "orvanta/core/format/manifest.hpp"

namespace orvanta::core {

// The position of the first entry, in list order, whose path repeats the
// path of an entry before it; none when all paths differ. This is the entry
// at which inserting the paths one by one into a set of seen paths would
// fail. It costs one 32-bit position per entry (sorted by path) instead of a
// hash node and bucket per entry, which matters for lists of many entries
// that are held whole anyway.
[[nodiscard]] std::optional<std::size_t> first_repeated_path(std::span<const ManifestEntry> entries);

}  // namespace orvanta::core
