#pragma once
// The extracting side of an entry: a writer that holds decoded content to the
// entry's declared size and hashes exactly what reaches the target.

#include <cstdint>

#include "orvanta/core/hash/contiguous_hasher.hpp"
#include "orvanta/platform/stream.hpp"

namespace orvanta::core {

class VerifyingSink final : public platform::ByteWriter {
public:
    VerifyingSink(std::uint64_t limit, platform::ByteWriter& target) : limit_(limit), target_(&target) {}

    // A chunk that would take the total past the limit is refused whole (the
    // exceeded flag is set, InvalidData "decoded entry exceeds declared
    // size"), so a forged entry never puts more than its declared size on
    // disk. Otherwise the target gets the chunk; the bytes it took are hashed
    // and counted, and a target that takes none is WriteZero "failed to write
    // whole buffer". Other target failures pass through unchanged.
    [[nodiscard]] platform::IoResult<std::size_t> write(platform::Bytes data) override;

    // Starts over for another entry: new limit and target, count 0, flag
    // cleared, fresh hasher (its memory kept).
    void restart(std::uint64_t limit, platform::ByteWriter& target);

    [[nodiscard]] std::uint64_t limit() const { return limit_; }
    [[nodiscard]] std::uint64_t written() const { return written_; }
    [[nodiscard]] bool exceeded() const { return exceeded_; }
    [[nodiscard]] Digest digest() { return hasher_.finalize(); }

private:
    friend platform::IoResult<void> decode_into(platform::ByteReader& decoder, VerifyingSink& sink);

    // decode_into fills one window piece by piece and lets the sink hash what
    // the target took in one large update (BLAKE3 is about twice as fast on
    // 64 KiB as on 8 KiB). Only it may turn this on, since it alone knows
    // when the memory behind the held bytes is about to be reused: it flushes
    // the hasher before every wrap and before it returns.

    std::uint64_t limit_;
    platform::ByteWriter* target_;
    ContiguousHasher hasher_;  // what the target took
    std::uint64_t written_ = 0;
    bool exceeded_ = false;
    bool defer_hashing_ = false;
};

// Copies everything the decoder yields into the sink, at most 8192 bytes at a
// time, repeating interrupted reads and writes. Returns the first failure of
// either side unchanged; the sink keeps its count, flag and hash either way
// (every byte the target took is hashed by the time this returns).
[[nodiscard]] platform::IoResult<void> decode_into(platform::ByteReader& decoder, VerifyingSink& sink);

}  // namespace orvanta::core
