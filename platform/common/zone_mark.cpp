#include "orvanta/platform/zone_mark.hpp"

#include "native_zone_mark.hpp"
#include "orvanta/platform/fault_injection.hpp"

namespace orvanta::platform {

std::optional<ZoneMark> read_zone_mark(const File& file) {
    std::optional<ZoneMark> mark;
    if (const auto& stand_in = fault::zone_mark_calls().read) {
        mark = stand_in(file);
    } else {
        mark = native::read_zone_mark(file);
    }
    // An empty mark or one longer than kMaxZoneMarkSize counts as no mark at all.
    if (!mark || mark->empty() || mark->size() > kMaxZoneMarkSize) return std::nullopt;
    return mark;
}

IoResult<void> write_zone_mark(const File& file, std::span<const std::uint8_t> mark) {
    if (const auto& stand_in = fault::zone_mark_calls().write) return stand_in(file, mark);
    return native::write_zone_mark(file, mark);
}

}  // namespace orvanta::platform
