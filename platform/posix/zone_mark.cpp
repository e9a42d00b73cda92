// Posix file systems have no zone mark: nothing is found and nothing is written.
#include "../common/native_zone_mark.hpp"

namespace orvanta::platform::native {

std::optional<std::vector<std::uint8_t>> read_zone_mark(const File&) { return std::nullopt; }

IoResult<void> write_zone_mark(const File&, std::span<const std::uint8_t>) {
    return std::unexpected(IoError::bare(IoErrorKind::Unsupported));
}

}  // namespace orvanta::platform::native
