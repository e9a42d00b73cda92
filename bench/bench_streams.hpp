#pragma once
// Streams for the benchmarks: generated content that never exists as a file,
// and writers that keep nothing.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "orvanta/platform/stream.hpp"

namespace orvanta::bench {

using platform::Bytes;
using platform::IoResult;
using platform::MutableBytes;

// Mixed content: lines of words (compressible) with runs of noise (not),
// roughly 3:1 for zstd level 3.
inline std::vector<std::uint8_t> mixed_content(std::size_t size, std::uint32_t seed = 1) {
    static const char* const words[] = {"archive ", "entry ", "stream ", "frame ", "checksum ", "folder\n",
                                        "header ",  "footer ", "manifest ", "offset ", "length ",  "path/"};
    std::vector<std::uint8_t> out;
    out.reserve(size);
    std::uint32_t x = seed * 2654435761u + 1;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    while (out.size() < size) {
        if (next() % 16 == 0) {
            for (int i = 0; i < 24 && out.size() < size; ++i) out.push_back(static_cast<std::uint8_t>(next()));
        } else {
            const char* w = words[next() % 12];
            for (; *w && out.size() < size; ++w) out.push_back(static_cast<std::uint8_t>(*w));
        }
    }
    return out;
}

// Any amount of content, each read a piece of a fixed 16 MiB pool taken at a
// pseudo-random place, so producing it costs a memcpy and the codec cannot
// reach back to an earlier copy through its window.
class GeneratedSource final : public platform::ByteReader {
public:
    explicit GeneratedSource(std::uint64_t size) : remaining_(size) {}

    IoResult<std::size_t> read(MutableBytes buf) override {
        const std::vector<std::uint8_t>& p = pool();
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>({buf.size(), remaining_, 65536}));
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        const std::size_t at = static_cast<std::size_t>((state_ >> 33) % (p.size() - 65536));
        std::memcpy(buf.data(), p.data() + at, n);
        remaining_ -= n;
        return n;
    }

    static const std::vector<std::uint8_t>& pool() {
        static const std::vector<std::uint8_t> p = mixed_content(16u << 20);
        return p;
    }

private:
    std::uint64_t remaining_;
    std::uint64_t state_ = 42;
};

// Reads a span of bytes already in memory; rewind() starts it over.
class SpanReader final : public platform::ByteReader {
public:
    explicit SpanReader(Bytes bytes) : bytes_(bytes) {}
    IoResult<std::size_t> read(MutableBytes buf) override {
        const std::size_t n = std::min(buf.size(), bytes_.size() - pos_);
        std::memcpy(buf.data(), bytes_.data() + pos_, n);
        pos_ += n;
        return n;
    }
    void rewind() { pos_ = 0; }

private:
    Bytes bytes_;
    std::size_t pos_ = 0;
};

// Takes everything and keeps only the count.
class DiscardWriter final : public platform::ByteWriter {
public:
    IoResult<std::size_t> write(Bytes data) override {
        count += data.size();
        return data.size();
    }
    std::uint64_t count = 0;
};

// Keeps what it is given in a vector whose memory is reused after clear().
class VectorWriter final : public platform::ByteWriter {
public:
    IoResult<std::size_t> write(Bytes data) override {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return data.size();
    }
    std::vector<std::uint8_t> bytes;
};

}  // namespace orvanta::bench
