/*
 * Loops over a ByteReader or ByteWriter until a buffer is filled or fully written, retrying any
 * call that fails with Interrupted.
 */
#include "orvanta/platform/stream.hpp"

namespace orvanta::platform {

IoResult<std::size_t> read_some(ByteReader& reader, MutableBytes buf) {
    for (;;) {
        auto n = reader.read(buf);
        if (n || n.error().kind() != IoErrorKind::Interrupted) return n;
    }
}

IoResult<void> read_exact(ByteReader& reader, MutableBytes buf) {
    while (!buf.empty()) {
        auto n = read_some(reader, buf);
        if (!n) return std::unexpected(n.error());
        // A zero-byte read before the buffer is full means the input ended early. For example,
        // with 10 bytes wanted, 6 read and then 0, the result is UnexpectedEof.
        if (*n == 0) return std::unexpected(IoError::custom(IoErrorKind::UnexpectedEof, "failed to fill whole buffer"));
        buf = buf.subspan(*n);
    }
    return {};
}

IoResult<void> write_all(ByteWriter& writer, Bytes data) {
    while (!data.empty()) {
        auto n = writer.write(data);
        if (!n) {
            if (n.error().kind() == IoErrorKind::Interrupted) continue;
            return std::unexpected(n.error());
        }
        // A writer accepting nothing would make this loop spin forever, so a zero count is treated
        // as failure.
        if (*n == 0) return std::unexpected(IoError::custom(IoErrorKind::WriteZero, "failed to write whole buffer"));
        data = data.subspan(*n);
    }
    return {};
}

}  // namespace orvanta::platform
