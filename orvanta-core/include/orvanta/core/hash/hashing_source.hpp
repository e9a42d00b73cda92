#pragma once
// The reader the compressor pulls an entry's content through, so that the
// entry's size and checksum come out of the same single pass as its
// compressed stream.

#include <cstdint>

#include "orvanta/core/hash/contiguous_hasher.hpp"
#include "orvanta/platform/stream.hpp"

namespace orvanta::core {

class HashingSource final : public platform::ByteReader {
public:
    explicit HashingSource(platform::ByteReader& source) : source_(&source) {}

    // Reads once from the source, repeating reads the system interrupted.
    // Exactly the bytes handed out are hashed and counted.
    //
    // The hashing may happen later than the read: bytes handed out stay
    // pending while the next read lands right behind them in memory, so a
    // caller that fills one buffer piece by piece gets them hashed in one
    // large update (BLAKE3 runs about twice as fast on 64 KiB as on 8 KiB).
    // A read anywhere else hashes the pending bytes first, so reusing one
    // buffer is safe; the caller must only not change bytes it was handed
    // before its next read or digest().
    [[nodiscard]] platform::IoResult<std::size_t> read(platform::MutableBytes buf) override;

    // Starts over on another source with a fresh hasher and a count of 0,
    // keeping the hasher's memory.
    void restart(platform::ByteReader& source);

    [[nodiscard]] std::uint64_t count() const { return count_; }
    // The checksum of every byte handed out so far.
    [[nodiscard]] Digest digest();

private:
    platform::ByteReader* source_;
    ContiguousHasher hasher_;  // holds what was handed out, not yet hashed
    std::uint64_t count_ = 0;
};

}  // namespace orvanta::core
