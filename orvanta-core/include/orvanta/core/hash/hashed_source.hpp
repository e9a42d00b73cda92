#pragma once
// A source that counts and hashes its content itself while it is read, for
// a reader that already has the bytes in hand (the writer's read-ahead), so
// the compressor need not hash them a second time.

#include <cstddef>
#include <cstdint>

#include "orvanta/core/hash/blake3.hpp"
#include "orvanta/platform/stream.hpp"

namespace orvanta::core {

class HashedSource : public platform::ByteReader {
public:
    // Like read(), without the copy: the next at most max bytes where they
    // already lie, valid until the next call; empty at the end.
    [[nodiscard]] virtual platform::IoResult<platform::Bytes> read_in_place(std::size_t max) = 0;

    // Once read() has reported the end: how many bytes the content had, and
    // the plain BLAKE3 hash of exactly those bytes.
    [[nodiscard]] virtual std::uint64_t count() const = 0;
    [[nodiscard]] virtual Digest digest() const = 0;
};

}  // namespace orvanta::core
