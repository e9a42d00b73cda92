#include "orvanta/core/hash/hashing_source.hpp"

namespace orvanta::core {

platform::IoResult<std::size_t> HashingSource::read(platform::MutableBytes buf) {
    // Only a read that continues the pending bytes in memory may leave them
    // pending; any other buffer might be the memory they live in.
    if (buf.data() != pending_.data() + pending_.size()) hash_pending();
    auto n = platform::read_some(*source_, buf);
    if (n) {
        pending_ = pending_.empty() ? platform::Bytes(buf.first(*n))
                                    : platform::Bytes(pending_.data(), pending_.size() + *n);
        count_ += *n;
    }
    return n;
}

void HashingSource::hash_pending() {
    if (!pending_.empty()) hasher_.update(pending_);
    pending_ = {};
}

Digest HashingSource::digest() {
    hash_pending();
    return hasher_.finalize();
}

void HashingSource::restart(platform::ByteReader& source) {
    source_ = &source;
    hasher_.reset();
    count_ = 0;
    pending_ = {};
}

}  // namespace orvanta::core
