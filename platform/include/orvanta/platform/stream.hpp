#pragma once
// Byte streams: the small reader/writer interfaces that files, codecs, the frame
// sealer and opener and the bounded entry stream stack on each other.

#include <cstddef>
#include <cstdint>
#include <span>

#include "orvanta/platform/io_error.hpp"

namespace orvanta::platform {

using Bytes = std::span<const std::uint8_t>;
using MutableBytes = std::span<std::uint8_t>;

class ByteReader {
public:
    virtual ~ByteReader() = default;
    // Reads up to buf.size() bytes; 0 means end of data (or an empty buffer).
    [[nodiscard]] virtual IoResult<std::size_t> read(MutableBytes buf) = 0;
};

// A reader that can also jump to an absolute position and tell its total length
// (an open file, or bytes in memory).
class SeekableReader : public ByteReader {
public:
    // Moves the position to an absolute offset and returns it. A position past
    // the end is allowed; reads there return end of data.
    [[nodiscard]] virtual IoResult<std::uint64_t> seek(std::uint64_t offset) = 0;
    [[nodiscard]] virtual IoResult<std::uint64_t> length() = 0;
};

class ByteWriter {
public:
    virtual ~ByteWriter() = default;
    // Writes some of data and returns how many bytes were taken (0 only when it will take no more).
    [[nodiscard]] virtual IoResult<std::size_t> write(Bytes data) = 0;
};

// Fills buf completely, repeating interrupted reads. An end of data before the
// buffer is full is UnexpectedEof "failed to fill whole buffer".
[[nodiscard]] IoResult<void> read_exact(ByteReader& reader, MutableBytes buf);

// Reads once, repeating only interrupted reads.
[[nodiscard]] IoResult<std::size_t> read_some(ByteReader& reader, MutableBytes buf);

// Writes all of data, continuing after partial writes and repeating interrupted
// ones. A write that takes nothing is WriteZero "failed to write whole buffer".
[[nodiscard]] IoResult<void> write_all(ByteWriter& writer, Bytes data);

}  // namespace orvanta::platform
