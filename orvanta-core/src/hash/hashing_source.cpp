#include "orvanta/core/hash/hashing_source.hpp"

namespace orvanta::core {

platform::IoResult<std::size_t> HashingSource::read(platform::MutableBytes buf) {
    // Only a read that continues the pending bytes in memory may leave them
    // pending; any other buffer might be the memory they live in.
    if (!hasher_.continues_at(buf.data())) hasher_.flush();
    auto n = platform::read_some(*source_, buf);
    if (n) {
        hasher_.add(buf.first(*n));
        count_ += *n;
    }
    return n;
}

Digest HashingSource::digest() { return hasher_.finalize(); }

void HashingSource::restart(platform::ByteReader& source) {
    source_ = &source;
    hasher_.reset();
    count_ = 0;
}

}  // namespace orvanta::core
