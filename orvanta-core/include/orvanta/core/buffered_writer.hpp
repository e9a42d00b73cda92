#pragma once
// A user-space buffer in front of another writer, so that a stream produced
// in small pieces (8 KiB decode copies, 32 KiB codec output) reaches the file
// in large writes instead of one system call per piece.

#include <cstdint>
#include <memory>

#include "orvanta/platform/stream.hpp"

namespace orvanta::core {

class BufferedWriter final : public platform::ByteWriter {
public:
    static constexpr std::size_t default_capacity = 128 * 1024;

    // The buffer is allocated once here and kept across reset().
    explicit BufferedWriter(platform::ByteWriter& inner, std::size_t capacity = default_capacity);
    BufferedWriter(const BufferedWriter&) = delete;
    BufferedWriter& operator=(const BufferedWriter&) = delete;

    // Takes all of data into the buffer, first writing out what is buffered
    // when data does not fit; a piece at least as large as the buffer goes
    // straight to the inner writer. A failure means none of data was taken.
    [[nodiscard]] platform::IoResult<std::size_t> write(platform::Bytes data) override;

    // Writes out everything buffered (interrupted writes repeated, a write
    // that takes nothing is WriteZero "failed to write whole buffer"). On
    // failure the bytes not yet written stay buffered. Dropping the writer
    // does NOT flush: call this and check it before closing the inner writer.
    [[nodiscard]] platform::IoResult<void> flush();

    // Points the writer at another inner writer; unflushed bytes are dropped.
    void reset(platform::ByteWriter& inner);

    // Bytes taken by write() since construction or reset(), flushed or not:
    // the position the inner stream will have reached once flushed.
    [[nodiscard]] std::uint64_t accepted() const { return accepted_; }
    [[nodiscard]] std::size_t buffered() const { return len_; }
    [[nodiscard]] std::size_t capacity() const { return capacity_; }

private:
    platform::ByteWriter* inner_;
    std::size_t capacity_;
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::size_t len_ = 0;
    std::uint64_t accepted_ = 0;
};

}  // namespace orvanta::core
