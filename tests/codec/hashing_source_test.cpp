// The hashing source and the verifying sink (inside decode_into) may hash late:
// pending bytes are hashed in one piece once the next piece no longer
// continues them in memory. Whatever the buffer pattern, short reads, partial
// writes or failures, the digest must be the hash of exactly the bytes handed
// out or taken by the target.

#include <gtest/gtest.h>

#include "codec_fixtures.hpp"
#include "orvanta/core/hash/entry_compressor.hpp"
#include "orvanta/core/hash/hashing_source.hpp"
#include "orvanta/core/hash/verifying_sink.hpp"

using namespace orvanta::core;
using namespace orvanta::test;

namespace {

// Hands out at most `piece` bytes per read, however large the buffer.
class ShortReader final : public orvanta::platform::ByteReader {
public:
    ShortReader(const Data& data, std::size_t piece) : data_(data), piece_(piece) {}
    IoResult<std::size_t> read(MutableBytes buf) override {
        const std::size_t n = std::min({buf.size(), piece_, data_.size() - pos_});
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(pos_), n, buf.begin());
        pos_ += n;
        return n;
    }

private:
    const Data& data_;
    std::size_t piece_;
    std::size_t pos_ = 0;
};

// Where each read lands in the caller's one buffer of 64 KiB.
enum class Placement {
    SameSpot,         // always the start: every read must hash the previous one first
    OneAfterAnother,  // behind the previous read, wrapping to the start when full
    Scribble,         // like OneAfterAnother, but after each wrap the caller overwrites the older bytes
};

TEST(HashingSource, DigestCoversExactlyTheBytesHandedOut) {
    const Data content = sample_content(300'000, 3);
    struct Case {
        const char* name;
        Placement placement;
        std::size_t piece;
    };
    const Case cases[] = {
        {"same spot, full reads", Placement::SameSpot, 8192},
        {"one after another, full reads", Placement::OneAfterAnother, 8192},
        {"one after another, short reads", Placement::OneAfterAnother, 5000},
        {"one after another, tiny reads", Placement::OneAfterAnother, 1},
        {"scribbled after wrapping", Placement::Scribble, 3000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShortReader reader(content, c.piece);
        HashingSource source(reader);
        Data buffer(65536);
        std::size_t at = 0;
        Data handed_out;
        for (;;) {
            const bool wrapped = c.placement == Placement::SameSpot || at + 8192 > buffer.size();
            if (wrapped) at = 0;
            auto n = source.read({buffer.data() + at, 8192});
            ASSERT_TRUE(n);
            if (*n == 0) break;
            if (wrapped && c.placement == Placement::Scribble) {
                // A read elsewhere has taken the older bytes into the hash; the
                // caller may now reuse their memory.
                std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(*n), buffer.end(), 0xEE);
            }
            handed_out.insert(handed_out.end(), buffer.begin() + static_cast<std::ptrdiff_t>(at),
                              buffer.begin() + static_cast<std::ptrdiff_t>(at + *n));
            at += *n;
        }
        EXPECT_EQ(handed_out, content);
        EXPECT_EQ(source.count(), content.size());
        EXPECT_EQ(source.digest(), blake3(content));
    }
}

TEST(HashingSource, RestartDropsWhatWasPendingForTheOldSource) {
    const Data first = sample_content(20'000, 4);
    const Data second = sample_content(9'000, 5);
    ShortReader a(first, 8192);
    ShortReader b(second, 8192);
    HashingSource source(a);
    Data buffer(65536);
    ASSERT_TRUE(source.read({buffer.data(), 8192}));
    source.restart(b);
    std::size_t at = 0;
    for (;;) {
        auto n = source.read({buffer.data() + at, 8192});
        ASSERT_TRUE(n);
        if (*n == 0) break;
        at += *n;
    }
    EXPECT_EQ(source.count(), second.size());
    EXPECT_EQ(source.digest(), blake3(second));
}

TEST(EntryCompressor, ShortSourceReadsGiveTheSameStreamAndChecksum) {
    // Reads that come back short move where the next one lands in the
    // compressor's window; neither the stream nor the checksum may notice.
    const Data content = sample_content(300'000, 6);
    for (auto method : {Compression::Zstd, Compression::Xz}) {
        SCOPED_TRACE(compression_text(method));
        MemoryReader whole(content);
        MemoryWriter expected;
        ASSERT_TRUE(compress_entry(method, std::nullopt, whole, expected));
        EntryCompressor compressor;
        for (std::size_t piece : {1000, 5000, 8191}) {
            SCOPED_TRACE(piece);
            ShortReader reader(content, piece);
            MemoryWriter out;
            auto r = compressor.compress(method, std::nullopt, reader, out);
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ(r->count, content.size());
            EXPECT_EQ(r->checksum, blake3(content));
            EXPECT_EQ(out.bytes, expected.bytes);
        }
    }
}

TEST(DecodeInto, DigestCoversWhatTheTargetTookAcrossWindowWraps) {
    const Data content = sample_content(300'000, 7);
    struct Case {
        const char* name;
        std::size_t piece;       // most a read hands out
        std::size_t max_take;    // most the target takes per write
        std::size_t fail_after;  // the target fails once it holds this much (0: never)
    };
    const Case cases[] = {
        {"full reads", 8192, SIZE_MAX, 0},
        {"short reads", 5000, SIZE_MAX, 0},
        {"odd reads, partial writes", 8191, 3000, 0},
        {"tiny reads", 1, SIZE_MAX, 0},
        {"target fails after two windows", 8192, SIZE_MAX, 140'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ShortReader decoder(content, c.piece);
        MemoryWriter target;
        target.max_take = c.max_take;
        if (c.fail_after != 0) target.fail_at = std::pair{c.fail_after, IoError::from_os(ENOSPC)};
        VerifyingSink sink(content.size() + 10, target);
        const bool copied = decode_into(decoder, sink).has_value();
        EXPECT_EQ(copied, c.fail_after == 0);
        EXPECT_EQ(sink.written(), target.bytes.size());
        EXPECT_EQ(sink.digest(), blake3(target.bytes));
        if (!copied) continue;
        EXPECT_EQ(target.bytes, content);

        // Afterwards the sink hashes direct writes at once again, so a caller
        // may reuse its buffer right after the write.
        Data scratch = sample_content(8, 9);
        ASSERT_TRUE(sink.write(scratch));
        const Data expected = target.bytes;
        std::fill(scratch.begin(), scratch.end(), 0);
        EXPECT_EQ(sink.digest(), blake3(expected));
    }
}

}  // namespace
