#pragma once
// In-memory readers and writers with knobs for the awkward behaviours the
// codecs must cope with (short reads, interruptions, partial or refused
// writes), and sample content.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../../bench/bench_streams.hpp"
#include "orvanta/core/error.hpp"
#include "orvanta/platform/stream.hpp"

namespace orvanta::test {

using platform::Bytes;
using platform::IoError;
using platform::IoErrorKind;
using platform::IoResult;
using platform::MutableBytes;
using Data = std::vector<std::uint8_t>;

// Deterministic content, part text and part noise, so both codecs do real
// work; the benchmarks use the same generator.
inline Data sample_content(std::size_t size, std::uint32_t seed = 1) { return bench::mixed_content(size, seed); }

inline Data concat(Data a, const Data& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Hands out its bytes and records every call: the buffer size asked for and
// the count returned. Optionally interrupts before each real read, or fails
// once a given number of bytes has been handed out.
class MemoryReader final : public platform::ByteReader {
public:
    explicit MemoryReader(Data data) : data_(std::move(data)) {}

    bool interrupt_every_read = false;
    std::optional<std::pair<std::size_t, IoError>> fail_at;  // (offset, error)

    IoResult<std::size_t> read(MutableBytes buf) override {
        if (interrupt_every_read && !interrupted_) {
            interrupted_ = true;
            return std::unexpected(IoError::bare(IoErrorKind::Interrupted));
        }
        interrupted_ = false;
        if (fail_at && pos_ >= fail_at->first) return std::unexpected(fail_at->second);
        std::size_t n = std::min(buf.size(), data_.size() - pos_);
        if (fail_at) n = std::min(n, fail_at->first - pos_);
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(pos_), n, buf.begin());
        pos_ += n;
        requested.push_back(buf.size());
        returned.push_back(n);
        return n;
    }

    std::vector<std::size_t> requested;
    std::vector<std::size_t> returned;

private:
    Data data_;
    std::size_t pos_ = 0;
    bool interrupted_ = false;
};

// Collects what it is given. Optionally takes at most max_take bytes per call,
// interrupts every other call, refuses everything (returns 0), or fails with
// an error once it holds a given number of bytes.
class MemoryWriter final : public platform::ByteWriter {
public:
    std::size_t max_take = SIZE_MAX;
    bool interrupt_every_other = false;
    bool refuse = false;
    std::optional<std::pair<std::size_t, IoError>> fail_at;  // (size held, error)

    IoResult<std::size_t> write(Bytes data) override {
        ++calls;
        if (interrupt_every_other && calls % 2 == 1) return std::unexpected(IoError::bare(IoErrorKind::Interrupted));
        if (fail_at && bytes.size() >= fail_at->first) return std::unexpected(fail_at->second);
        if (refuse) return 0;
        const std::size_t n = std::min(data.size(), max_take);
        bytes.insert(bytes.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }

    Data bytes;
    std::size_t calls = 0;
};

// Reads a decoder to its end, or to its first failure.
inline core::Result<Data> read_all(platform::ByteReader& reader) {
    Data out;
    std::vector<std::uint8_t> buf(8192);
    for (;;) {
        auto n = platform::read_some(reader, buf);
        if (!n) return std::unexpected(n.error());
        if (*n == 0) return out;
        out.insert(out.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*n));
    }
}

}  // namespace orvanta::test
