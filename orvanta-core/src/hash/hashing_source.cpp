#include "orvanta/core/hash/hashing_source.hpp"

namespace orvanta::core {

platform::IoResult<std::size_t> HashingSource::read(platform::MutableBytes buf) {
    auto n = platform::read_some(*source_, buf);
    if (n) {
        hasher_.update(buf.first(*n));
        count_ += *n;
    }
    return n;
}

void HashingSource::restart(platform::ByteReader& source) {
    source_ = &source;
    hasher_.reset();
    count_ = 0;
}

}  // namespace orvanta::core
