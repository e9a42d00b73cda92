// A sealer or opener restarted for the next entry (what the writer does for
// every file, to keep its frame buffers) must behave exactly like a new one,
// whatever the previous entry left behind: a partial frame, a failure, or an
// opener stopped in the middle of a frame.

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "orvanta/core/crypto/frames.hpp"

namespace core = orvanta::core;
namespace platform = orvanta::platform;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Collects every write in memory. With fail_next set, it fails exactly one write with an Other
// error and then accepts writes again, so the first entry can fail while the second succeeds.
class VectorSink final : public platform::ByteWriter {
public:
    platform::IoResult<std::size_t> write(platform::Bytes data) override {
        if (fail_next) {
            fail_next = false;
            return std::unexpected(platform::IoError::custom(platform::IoErrorKind::Other, "disk full"));
        }
        bytes.insert(bytes.end(), data.begin(), data.end());
        return data.size();
    }
    bool fail_next = false;
    Bytes bytes;
};

// Holds the vector by reference, so the vector must outlive the source; returns 0 once it is
// exhausted.
class SpanSource final : public platform::ByteReader {
public:
    explicit SpanSource(const Bytes& bytes) : bytes_(bytes) {}
    platform::IoResult<std::size_t> read(platform::MutableBytes buf) override {
        const std::size_t n = std::min(buf.size(), bytes_.size() - pos_);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(pos_), n, buf.begin());
        pos_ += n;
        return n;
    }

private:
    const Bytes& bytes_;
    std::size_t pos_ = 0;
};

core::SecretKey key() {
    std::array<std::uint8_t, 32> b{};
    b.fill(0x42);
    return core::SecretKey(b);
}

// Every byte of the prefix is the seed, so each seed gives a distinct prefix.
core::NoncePrefix prefix(std::uint8_t seed) {
    core::NoncePrefix p{};
    p.fill(seed);
    return p;
}

// The associated data ties frames to the entry's path, size and compression; every entry here is
// marked zstd.
Bytes ad(const char* path, std::uint64_t size) {
    core::ManifestEntry e;
    e.path = path;
    e.uncompressed_size = size;
    e.compression = core::Compression::Zstd;
    return core::entry_associated_data(e);
}

Bytes content(std::size_t n, std::uint8_t seed) {
    Bytes out(n);
    // The i >> 9 term shifts the pattern every 512 bytes, so the content does not repeat with the
    // 256-byte period of seed + i * 7 alone.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 9));
    return out;
}

// Reference output: the same plaintext sealed by a sealer that has never been used, for comparison
// with a restarted one.
Bytes seal_fresh(const Bytes& plain, std::uint8_t seed, const char* path) {
    VectorSink sink;
    core::FrameSealer sealer(sink, key(), prefix(seed), ad(path, plain.size()));
    EXPECT_TRUE(platform::write_all(sealer, plain));
    EXPECT_TRUE(sealer.finish());
    return sink.bytes;
}

// Reads to the end or the first failure; the failure, if any, is returned.
std::optional<platform::IoError> open_all(core::FrameOpener& opener, Bytes& out) {
    std::array<std::uint8_t, 8192> chunk;
    for (;;) {
        // An error is returned at once; a count of 0 marks the end of the entry's frames.
        auto n = opener.read(chunk);
        if (!n) return n.error();
        if (*n == 0) return std::nullopt;
        out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*n));
    }
}

TEST(FrameSealerRestart, NextEntryIsSealedAsByANewSealer) {
    const Bytes first = content(100'000, 1);   // leaves a partial second frame if not finished
    const Bytes second = content(70'000, 2);
    struct Case {
        const char* name;
        bool finish_first;
        bool fail_first;
    };
    const Case cases[] = {
        {"first finished", true, false},
        {"first abandoned with a partial frame", false, false},
        {"first failed", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        VectorSink sink;
        core::FrameSealer sealer(sink, key(), prefix(1), ad("a.bin", first.size()));
        // The first write to the sink fails, which leaves the sealer in its failed state before
        // the restart.
        sink.fail_next = c.fail_first;
        (void)platform::write_all(sealer, first);
        if (c.finish_first) {
            EXPECT_TRUE(sealer.finish());
        }
        if (c.fail_first) {
            EXPECT_FALSE(sealer.finish());  // a failure sticks until the restart
        }

        // The first entry's stored bytes are skipped, so only the second entry's output is
        // compared.
        const std::size_t before = sink.bytes.size();
        sealer.restart(prefix(2), ad("b.bin", second.size()));
        ASSERT_TRUE(platform::write_all(sealer, second));
        ASSERT_TRUE(sealer.finish());
        const Bytes second_stored(sink.bytes.begin() + static_cast<std::ptrdiff_t>(before), sink.bytes.end());
        // Byte-identical output shows that the restart dropped any buffered remainder or failure
        // and started frame numbering as a new sealer does.
        EXPECT_EQ(second_stored, seal_fresh(second, 2, "b.bin"));
    }
}

TEST(FrameOpenerRestart, NextEntryOpensAsWithANewOpener) {
    const Bytes first = content(150'000, 3);
    // Just over one frame, so the restarted opener must handle a full frame followed by a 10-byte
    // one.
    const Bytes second = content(65'536 + 10, 4);
    const Bytes first_stored = seal_fresh(first, 3, "a.bin");
    const Bytes second_stored = seal_fresh(second, 4, "b.bin");
    Bytes damaged = first_stored;
    // Flips a byte inside the first frame's ciphertext, past its 4-byte length field, so opening
    // the first entry fails authentication.
    damaged[30] ^= 1;

    struct Case {
        const char* name;
        const Bytes* first_bytes;
        bool read_first_to_end;
    };
    const Case cases[] = {
        {"first read to its end", &first_stored, true},
        {"first stopped inside a frame", &first_stored, false},
        {"first failed authentication", &damaged, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpanSource a(*c.first_bytes);
        core::FrameOpener opener(a, key(), prefix(3), ad("a.bin", first.size()));
        Bytes got;
        if (c.read_first_to_end) {
            const auto failure = open_all(opener, got);
            // Only the damaged stream ends in an error; the intact first entry reads to its end
            // without one.
            EXPECT_EQ(failure.has_value(), c.first_bytes == &damaged);
        } else {
            // A 100-byte read leaves most of the first frame undelivered inside the opener.
            std::array<std::uint8_t, 100> some;
            ASSERT_TRUE(opener.read(some));
        }

        SpanSource b(second_stored);
        // Restart supplies a new source, nonce prefix and associated data; nothing left from the
        // first entry may reach the second.
        opener.restart(b, prefix(4), ad("b.bin", second.size()));
        got.clear();
        EXPECT_FALSE(open_all(opener, got).has_value());
        EXPECT_EQ(got, second);
    }
}

}  // namespace
