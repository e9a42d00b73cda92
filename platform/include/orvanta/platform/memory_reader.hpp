#pragma once
// A seekable reader over bytes held in memory, for tests and fuzzing of code
// that otherwise reads an open file.

#include <cstdint>
#include <vector>

#include "orvanta/platform/stream.hpp"

namespace orvanta::platform {

class MemoryReader final : public SeekableReader {
public:
    explicit MemoryReader(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

    [[nodiscard]] IoResult<std::size_t> read(MutableBytes buf) override;
    [[nodiscard]] IoResult<std::uint64_t> seek(std::uint64_t offset) override;
    [[nodiscard]] IoResult<std::uint64_t> length() override { return bytes_.size(); }
    [[nodiscard]] std::uint64_t position() const { return position_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
};

}  // namespace orvanta::platform
