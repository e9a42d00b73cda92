/*
 * Copies decoded entry data into a target while hashing exactly the bytes written and refusing
 * anything past a declared size limit. restart sets up a new entry, and write checks, writes,
 * hashes and counts. decode_into pulls decoder output through a contiguous window so the hasher
 * can take many chunks at once, flushing before any window memory is reused.
 */
#include "orvanta/core/hash/verifying_sink.hpp"

#include <array>
#include <limits>

namespace orvanta::core {

using platform::IoError;
using platform::IoErrorKind;
using platform::IoResult;

namespace {

constexpr std::size_t copy_chunk = 8192;
// Decoded chunks land one after another in this window, so the sink can hash
// up to a whole window at once.
constexpr std::size_t copy_window = 8 * copy_chunk;

// Caps at the maximum instead of wrapping. For example, 2^64-10 plus 20 gives the maximum, so the
// limit check below still fails rather than seeing a small sum.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t sum = a + b;
    return sum < a ? std::numeric_limits<std::uint64_t>::max() : sum;
}

}  // namespace

IoResult<std::size_t> VerifyingSink::write(platform::Bytes data) {
    // Refused before anything reaches the target, so a rejected write leaves both the output and
    // the count unchanged.
    if (saturating_add(written_, data.size()) > limit_) {
        exceeded_ = true;
        return std::unexpected(IoError::custom(IoErrorKind::InvalidData, "decoded entry exceeds declared size"));
    }
    auto n = target_->write(data);
    if (!n) return n;
    // Turns a zero-byte write of non-empty data into an error, so a caller that loops until
    // everything is written cannot spin forever.
    if (*n == 0 && !data.empty()) {
        return std::unexpected(IoError::custom(IoErrorKind::WriteZero, "failed to write whole buffer"));
    }
    hasher_.add(data.first(*n));
    // Outside decode_into the caller may reuse its buffer as soon as write returns, so pending
    // bytes are hashed now.
    if (!defer_hashing_) hasher_.flush();
    written_ += *n;
    return n;
}

void VerifyingSink::restart(std::uint64_t limit, platform::ByteWriter& target) {
    limit_ = limit;
    target_ = &target;
    hasher_.reset();
    written_ = 0;
    exceeded_ = false;
    defer_hashing_ = false;
}

IoResult<void> decode_into(platform::ByteReader& decoder, VerifyingSink& sink) {
    std::array<std::uint8_t, copy_window> window;
    sink.hasher_.flush();
    // Starts with nothing pending, then lets writes pile up in the hasher while their bytes stay
    // in the window.
    sink.defer_hashing_ = true;
    const auto copy = [&]() -> IoResult<void> {
        std::size_t at = 0;
        for (;;) {
            // Short reads can leave at unaligned. With at = 60000, 60000 + 8192 exceeds 65536, so
            // the window wraps before all of it is used.
            if (at + copy_chunk > window.size()) {
                sink.hasher_.flush();  // the next read overwrites those bytes
                at = 0;
            }
            auto n = platform::read_some(decoder, {window.data() + at, copy_chunk});
            if (!n) return std::unexpected(n.error());
            // A zero-byte read is the decoder's end.
            if (*n == 0) return {};
            if (auto w = platform::write_all(sink, {window.data() + at, *n}); !w) return w;
            at += *n;
        }
    };
    IoResult<void> copied = copy();
    // This runs on success and failure alike, so pending bytes are hashed and later direct writes
    // hash immediately again.
    sink.hasher_.flush();
    sink.defer_hashing_ = false;
    return copied;
}

}  // namespace orvanta::core
