#pragma once
// The mark Windows puts on a file that came from the internet: the bytes of
// its "Zone.Identifier" alternate data stream. Files extracted from a marked
// archive carry the same mark, so the system's download protections still
// apply to them. Elsewhere there is no such mark: reading finds none and
// writing is never asked for.
//
// Both calls work on an open file, never on a path, so nothing is read from
// or written through a link that replaced the file meanwhile.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orvanta/platform/file.hpp"
#include "orvanta/platform/io_error.hpp"

namespace orvanta::platform {

// A mark larger than this is not a mark the system wrote; it is ignored.
inline constexpr std::size_t kMaxZoneMarkSize = 64 * 1024;

using ZoneMark = std::vector<std::uint8_t>;

// The mark of an open file; nothing when it has none, when the mark cannot be
// read, or when it is empty or larger than kMaxZoneMarkSize.
[[nodiscard]] std::optional<ZoneMark> read_zone_mark(const File& file);

// Gives an open file (opened for writing) the mark, replacing any it had.
[[nodiscard]] IoResult<void> write_zone_mark(const File& file, std::span<const std::uint8_t> mark);

}  // namespace orvanta::platform
