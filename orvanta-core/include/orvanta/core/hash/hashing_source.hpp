#pragma once
// The reader the compressor pulls an entry's content through, so that the
// entry's size and checksum come out of the same single pass as its
// compressed stream.

#include <cstdint>

#include "orvanta/core/hash/blake3.hpp"
#include "orvanta/platform/stream.hpp"

namespace orvanta::core {

class HashingSource final : public platform::ByteReader {
public:
    explicit HashingSource(platform::ByteReader& source) : source_(&source) {}

    // Reads once from the source, repeating reads the system interrupted.
    // Exactly the bytes handed out are hashed and counted.
    [[nodiscard]] platform::IoResult<std::size_t> read(platform::MutableBytes buf) override;

    // Starts over on another source with a fresh hasher and a count of 0,
    // keeping the hasher's memory.
    void restart(platform::ByteReader& source);

    [[nodiscard]] std::uint64_t count() const { return count_; }
    [[nodiscard]] Digest digest() const { return hasher_.finalize(); }

private:
    platform::ByteReader* source_;
    Blake3Hasher hasher_;
    std::uint64_t count_ = 0;
};

}  // namespace orvanta::core
