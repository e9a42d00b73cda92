/*
 * Gathers small writes into one buffer of fixed capacity and passes them to an inner writer in
 * larger pieces. A write at least as large as the buffer goes to the inner writer directly, after
 * the buffered bytes, so byte order is kept. accepted_ counts the bytes taken from callers.
 */
#include "orvanta/core/buffered_writer.hpp"

#include <algorithm>
#include <cstring>

namespace orvanta::core {

using platform::IoError;
using platform::IoErrorKind;
using platform::IoResult;

// A capacity of 0 becomes 1, so the buffer always has room for at least one byte.
BufferedWriter::BufferedWriter(platform::ByteWriter& inner, std::size_t capacity)
    : inner_(&inner),
      capacity_(std::max<std::size_t>(capacity, 1)),
      // Not zero-filled: pages are touched only as the buffer is first used.
      buffer_(std::make_unique_for_overwrite<std::uint8_t[]>(capacity_)) {}

IoResult<std::size_t> BufferedWriter::write(platform::Bytes data) {
    // E.g. capacity 8 with 5 bytes buffered and 4 arriving: 4 > 3 flushes first, then buffers the
    // 4. A failed flush returns its error and takes none of data.
    if (data.size() > capacity_ - len_) {
        if (auto f = flush(); !f) return std::unexpected(f.error());
    }
    // Data as large as the buffer skips it in one inner call, which may take fewer bytes; only
    // that count is added and returned.
    if (data.size() >= capacity_) {
        auto n = inner_->write(data);
        if (n) accepted_ += *n;
        return n;
    }
    std::memcpy(buffer_.get() + len_, data.data(), data.size());
    len_ += data.size();
    accepted_ += data.size();
    return data.size();
}

// Interrupted is retried; a zero-byte write becomes WriteZero so the loop cannot spin forever.
IoResult<void> BufferedWriter::flush() {
    std::size_t done = 0;
    IoResult<void> result;
    while (done < len_) {
        auto n = inner_->write({buffer_.get() + done, len_ - done});
        if (!n) {
            if (n.error().kind() == IoErrorKind::Interrupted) continue;
            result = std::unexpected(n.error());
            break;
        }
        if (*n == 0) {
            result = std::unexpected(IoError::custom(IoErrorKind::WriteZero, "failed to write whole buffer"));
            break;
        }
        done += *n;
    }
    // Keep what the inner writer has not taken, at the front, for a later try.
    std::memmove(buffer_.get(), buffer_.get() + done, len_ - done);
    len_ -= done;
    return result;
}

// Drops any buffered bytes without writing them.
void BufferedWriter::reset(platform::ByteWriter& inner) {
    inner_ = &inner;
    len_ = 0;
    accepted_ = 0;
}

}  // namespace orvanta::core
