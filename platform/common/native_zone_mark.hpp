#pragma once
// The backend's own zone mark calls, behind read_zone_mark and write_zone_mark
// (which add the size rules and the test stand-ins).

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "orvanta/platform/file.hpp"
#include "orvanta/platform/io_error.hpp"

namespace orvanta::platform::native {

// Reads at most kMaxZoneMarkSize + 1 bytes, so an oversized mark is seen as one
// without reading all of it.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> read_zone_mark(const File& file);
[[nodiscard]] IoResult<void> write_zone_mark(const File& file, std::span<const std::uint8_t> mark);

}  // namespace orvanta::platform::native
