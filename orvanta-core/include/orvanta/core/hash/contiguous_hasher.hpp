#pragma once
// A BLAKE3 hasher that holds back bytes which continue the previous ones in
// memory, so that a buffer filled piece by piece is hashed in one large update
// (BLAKE3 runs about twice as fast on 64 KiB as on 8 KiB). The owner must
// flush() before the memory behind the held bytes is changed or reused.

#include <cstdint>

#include "orvanta/core/hash/blake3.hpp"
#include "orvanta/platform/stream.hpp"

namespace orvanta::core {

class ContiguousHasher {
public:
    // Bytes that start where the held ones end join them; any others are
    // held after the earlier ones have been hashed.
    void add(platform::Bytes bytes) {
        if (!pending_.empty() && continues_at(bytes.data())) {
            pending_ = platform::Bytes(pending_.data(), pending_.size() + bytes.size());
            return;
        }
        flush();
        pending_ = bytes;
    }

    // Whether bytes placed at where would continue the held ones.
    [[nodiscard]] bool continues_at(const std::uint8_t* where) const {
        return where == pending_.data() + pending_.size();
    }

    void flush() {
        if (!pending_.empty()) hasher_.update(pending_);
        pending_ = {};
    }

    // A fresh hash, keeping the hasher's memory.
    void reset() {
        hasher_.reset();
        pending_ = {};
    }

    // The hash of every byte added so far.
    [[nodiscard]] Digest finalize() {
        flush();
        return hasher_.finalize();
    }

private:
    Blake3Hasher hasher_;
    platform::Bytes pending_;  // added, not hashed yet
};

}  // namespace orvanta::core
