/*
 * Reads copy from the held bytes at the current position, which seek sets to any offset without a
 * bounds check.
 */
#include "orvanta/platform/memory_reader.hpp"

#include <algorithm>
#include <cstring>

namespace orvanta::platform {

IoResult<std::size_t> MemoryReader::read(MutableBytes buf) {
    // A position at or past the end, which seek allows, reads 0 bytes as end of input.
    if (position_ >= bytes_.size()) return 0;
    const auto available = static_cast<std::size_t>(bytes_.size() - position_);
    const std::size_t n = std::min(available, buf.size());
    if (n > 0) std::memcpy(buf.data(), bytes_.data() + position_, n);
    position_ += n;
    return n;
}

IoResult<std::uint64_t> MemoryReader::seek(std::uint64_t offset) {
    position_ = offset;
    return offset;
}

}  // namespace orvanta::platform
