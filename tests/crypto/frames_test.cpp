/*
 * Tests the framed encryption of entry data. FrameSealer buffers plaintext into frames of up to
 * 65,536 bytes. It stores each frame as a 4-byte little-endian plaintext length, the
 * XChaCha20-Poly1305 ciphertext and a 16-byte tag, 20 bytes of overhead per frame, sealed under a
 * key derived from the archive key. FrameOpener reads the frames back one at a time. The helpers
 * seal with chosen write sizes and open while recording reads and bytes consumed. The tests cover
 * sizes, independence from write sizes, the raw cipher layout, tampering, damaged framing, sink
 * failures and the associated-data format.
 */
#include "orvanta/core/crypto/frames.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "orvanta/core/crypto/key_derivation.hpp"
#include "orvanta/core/crypto/labels.hpp"

namespace core = orvanta::core;
namespace platform = orvanta::platform;

using core::FrameOpener;
using core::FrameSealer;
using core::ManifestEntry;
using core::NoncePrefix;
using core::SecretKey;
using platform::IoError;
using platform::IoErrorKind;

namespace {

using ByteVector = std::vector<std::uint8_t>;

// Accepts at most max_per_write bytes per call and returns the short count, so a sealer must keep
// writing until each frame is stored; the default takes everything.
class VectorSink final : public platform::ByteWriter {
public:
    explicit VectorSink(std::size_t max_per_write = SIZE_MAX) : max_per_write_(max_per_write) {}
    platform::IoResult<std::size_t> write(platform::Bytes data) override {
        const std::size_t n = std::min(data.size(), max_per_write_);
        bytes.insert(bytes.end(), data.begin(), data.begin() + static_cast<std::ptrdiff_t>(n));
        return n;
    }
    ByteVector bytes;

private:
    std::size_t max_per_write_;
};

// A sink that fails (or takes nothing) from its nth write on.
class FailingSink final : public platform::ByteWriter {
public:
    FailingSink(int fail_from_call, std::optional<IoError> error)
        : fail_from_(fail_from_call), error_(std::move(error)) {}
    platform::IoResult<std::size_t> write(platform::Bytes data) override {
        // Calls are counted from 1: a fail_from_call of 1 fails the first write, and 2 lets the
        // first write through in full.
        if (++calls_ < fail_from_) return data.size();
        if (error_) return std::unexpected(*error_);
        // With no error given, the write takes nothing, and the sealer has to report that as
        // WriteZero itself.
        return 0;
    }

private:
    int calls_ = 0;
    int fail_from_;
    std::optional<IoError> error_;
};

// Hands out the stored bytes and counts how many were taken, so a test can see
// how far the opener read before it failed.
class CountingSource final : public platform::ByteReader {
public:
    explicit CountingSource(ByteVector bytes) : bytes_(std::move(bytes)) {}
    platform::IoResult<std::size_t> read(platform::MutableBytes buf) override {
        // Returns 0 once the bytes run out, which the opener treats as the end of the stream.
        const std::size_t n = std::min(buf.size(), bytes_.size() - consumed);
        std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(consumed), n, buf.begin());
        consumed += n;
        return n;
    }
    std::size_t consumed = 0;

private:
    ByteVector bytes_;
};

// Each seed gives a different 32-byte key; seed 1 is the sealing key, and seed 2 is the wrong key
// in the tamper test.
SecretKey test_key(std::uint8_t seed) {
    std::array<std::uint8_t, 32> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 13);
    return SecretKey{std::span<const std::uint8_t, 32>(bytes)};
}

// Fills the 16-byte prefix from the seed; seeds 1 and 2 give different prefixes.
NoncePrefix prefix(std::uint8_t seed) {
    NoncePrefix p{};
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(seed * 31 + i);
    return p;
}

ByteVector pattern(std::size_t n) {
    ByteVector out(n);
    // A multiplicative hash of the index, so the bytes vary across the buffer rather than
    // following a simple ramp.
    for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>((i * 2654435761u) >> 13);
    return out;
}

// Sets path, uncompressed size and compression, the fields the associated-data test shows in its
// output.
ManifestEntry file_entry(std::string path, std::uint64_t size, std::optional<core::Compression> compression) {
    ManifestEntry entry;
    entry.path = std::move(path);
    entry.uncompressed_size = size;
    entry.compression = compression;
    return entry;
}

// One entry's sealing parameters.
struct Sealing {
    SecretKey key = test_key(1);
    NoncePrefix nonce_prefix = prefix(1);
    ByteVector associated_data = core::entry_associated_data(file_entry("docs/a.txt", 5000, core::Compression::Zstd));
};

// chunk sets how the plaintext is split across write calls; SIZE_MAX passes it all in one call.
ByteVector seal(const ByteVector& plaintext, const Sealing& s, std::size_t chunk = SIZE_MAX) {
    VectorSink sink;
    FrameSealer sealer(sink, s.key, s.nonce_prefix, s.associated_data);
    for (std::size_t at = 0; at < plaintext.size();) {
        const std::size_t n = std::min(chunk, plaintext.size() - at);
        auto written = sealer.write(platform::Bytes(plaintext.data() + at, n));
        EXPECT_TRUE(written.has_value());
        EXPECT_EQ(*written, n);  // all or nothing, never a short count
        at += n;
    }
    // finish seals whatever remainder is buffered as a last, shorter frame.
    EXPECT_TRUE(sealer.finish().has_value());
    return sink.bytes;
}

struct Opened {
    ByteVector plaintext;            // delivered before the end or the failure
    std::vector<std::size_t> reads;  // size of every non-empty read
    std::optional<IoError> error;
    std::size_t consumed = 0;  // stored bytes taken from the source
};

// The default 1 MiB buffer is larger than any frame, so a read is never cut short by the buffer.
Opened open(const ByteVector& stored, const Sealing& s, std::size_t buffer_size = 1 << 20) {
    CountingSource source(stored);
    FrameOpener opener(source, s.key, s.nonce_prefix, s.associated_data);
    Opened out;
    ByteVector buf(buffer_size);
    // Reads until the end (0) or an error, recording the size of each non-empty read.
    for (;;) {
        auto n = opener.read(buf);
        if (!n) {
            out.error = n.error();
            // A failed opener stays failed.
            auto again = opener.read(buf);
            // Compared as whole values, so the repeated read must return an equal error, not just
            // some error.
            EXPECT_EQ(again, decltype(again)(std::unexpected(n.error())));
            break;
        }
        if (*n == 0) {
            auto again = opener.read(buf);  // the end is sticky
            EXPECT_TRUE(again.has_value() && *again == 0);
            break;
        }
        out.reads.push_back(*n);
        out.plaintext.insert(out.plaintext.end(), buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(*n));
    }
    out.consumed = source.consumed;
    return out;
}

// Reads the 4-byte little-endian length that starts every frame.
std::uint32_t length_field_at(const ByteVector& stored, std::size_t at) {
    return std::uint32_t{stored[at]} | std::uint32_t{stored[at + 1]} << 8 | std::uint32_t{stored[at + 2]} << 16 |
           std::uint32_t{stored[at + 3]} << 24;
}

void put_length_field(ByteVector& stored, std::size_t at, std::uint32_t value) {
    // Writes value as 4 little-endian bytes at the given offset, overwriting a frame's length
    // field.
    for (int i = 0; i < 4; ++i) stored[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

TEST(Frames, SizesAndRoundTrip) {
    struct Case {
        std::size_t plaintext;
        std::size_t stored;
        std::vector<std::uint32_t> frame_lengths;
    };
    // Worked sizes: 1 byte gives 4 + 1 + 16 = 21. 65,537 bytes give a full 65,556-byte frame plus
    // a 21-byte frame of 1 byte, so 65,577. An empty plaintext produces no frame at all.
    const std::vector<Case> cases = {
        {0, 0, {}},
        {1, 21, {1}},
        {65535, 65555, {65535}},
        {65536, 65556, {65536}},
        {65537, 65577, {65536, 1}},
        {3 * 65536 + 5, 3 * 65556 + 25, {65536, 65536, 65536, 5}},
    };
    const Sealing s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plaintext);
        const ByteVector plaintext = pattern(c.plaintext);
        const ByteVector stored = seal(plaintext, s);
        ASSERT_EQ(stored.size(), c.stored);
        // sealed_size predicts the stored length from the plaintext length alone.
        EXPECT_EQ(core::sealed_size(c.plaintext), c.stored);

        std::vector<std::uint32_t> lengths;
        // Steps from frame to frame by the stored length plus the 20 bytes of length field and
        // tag.
        for (std::size_t at = 0; at < stored.size(); at += length_field_at(stored, at) + 20) {
            lengths.push_back(length_field_at(stored, at));
        }
        // Every frame but the last holds exactly 65,536 bytes, and 65,535 bytes still fit in one
        // frame.
        EXPECT_EQ(lengths, c.frame_lengths);

        const Opened opened = open(stored, s);
        EXPECT_FALSE(opened.error.has_value());
        EXPECT_EQ(opened.plaintext, plaintext);
        // A large buffer still gets one frame per read.
        std::vector<std::size_t> expected_reads(c.frame_lengths.begin(), c.frame_lengths.end());
        EXPECT_EQ(opened.reads, expected_reads);
        // The opener consumed the whole stream and nothing beyond it.
        EXPECT_EQ(opened.consumed, stored.size());
    }
}

TEST(Frames, SmallReadBuffersDeliverEverything) {
    const Sealing s;
    const ByteVector plaintext = pattern(65536 + 300);
    // A 7-byte buffer is smaller than any frame here, so the opener must hand each decrypted frame
    // out over many reads.
    const Opened opened = open(seal(plaintext, s), s, 7);
    EXPECT_FALSE(opened.error.has_value());
    EXPECT_EQ(opened.plaintext, plaintext);
}

TEST(Frames, WriteSizesDoNotChangeTheFrames) {
    const Sealing s;
    const ByteVector plaintext = pattern(3 * 65536 + 1234);
    // Frames hold 65,536 bytes except the last, whatever the write sizes, so one-byte writes and
    // writes straddling a boundary produce the same stored bytes.
    const ByteVector reference = seal(plaintext, s, 1 << 20);
    for (std::size_t chunk :
         {std::size_t{1}, std::size_t{7}, std::size_t{65535}, std::size_t{65536}, std::size_t{65537}}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(seal(plaintext, s, chunk), reference);
    }
}

// Each frame must open with the data key (not the archive key), the nonce
// prefix || index (u64 little-endian) and the entry's associated data alone.
TEST(Frames, EachFrameIsPlainXChaCha20Poly1305) {
    // libsodium must be initialised before its decrypt function is called directly.
    ASSERT_GE(sodium_init(), 0);
    const Sealing s;
    const ByteVector plaintext = pattern(65536 + 10);
    const ByteVector stored = seal(plaintext, s);
    const SecretKey data_key = core::derive_data_key(s.key);

    std::size_t at = 0;
    // Two frames: 65,536 bytes, then 10 bytes.
    for (std::uint64_t index = 0; index < 2; ++index) {
        const std::uint32_t length = length_field_at(stored, at);
        std::array<std::uint8_t, 24> nonce{};
        std::copy(s.nonce_prefix.begin(), s.nonce_prefix.end(), nonce.begin());
        // Bytes 16 to 23 hold the index in little-endian order. With index below 2, only byte 16
        // is non-zero; the rest stay zero from nonce{}.
        nonce[16] = static_cast<std::uint8_t>(index);
        ByteVector out(length);
        unsigned long long out_length = 0;
        // The ciphertext starts after the 4-byte length, and its input length includes the 16-byte
        // tag.
        ASSERT_EQ(crypto_aead_xchacha20poly1305_ietf_decrypt(
                      out.data(), &out_length, nullptr, stored.data() + at + 4, length + 16, s.associated_data.data(),
                      s.associated_data.size(), nonce.data(), data_key.bytes().data()),
                  0)
            << "frame " << index;
        // Frame index covers plaintext from index * 65,536 on; the second frame holds the last 10
        // bytes.
        EXPECT_TRUE(std::equal(out.begin(), out.end(), plaintext.begin() + static_cast<std::ptrdiff_t>(index * 65536)));
        at += length + 20;
    }
    // The archive key itself never seals data.
    ByteVector out(65536);
    unsigned long long out_length = 0;
    std::array<std::uint8_t, 24> nonce{};
    std::copy(s.nonce_prefix.begin(), s.nonce_prefix.end(), nonce.begin());
    // Everything matches the first frame's successful call except the key, so only the key can
    // make it fail.
    EXPECT_NE(crypto_aead_xchacha20poly1305_ietf_decrypt(out.data(), &out_length, nullptr, stored.data() + 4,
                                                         65536 + 16, s.associated_data.data(), s.associated_data.size(),
                                                         nonce.data(), s.key.bytes().data()),
              0);
}

TEST(Frames, OpeningNothingEndsAtOnce) {
    const Sealing s;
    // An empty stream is a valid empty entry: the first read returns 0 without error.
    const Opened opened = open({}, s);
    EXPECT_FALSE(opened.error.has_value());
    EXPECT_TRUE(opened.plaintext.empty());
}

// Every way of presenting the frames in a context other than the one they were
// sealed for must fail authentication, and deliver nothing of the bad frame.
TEST(Frames, TamperingFailsAuthentication) {
    struct Case {
        const char* name;
        std::function<void(ByteVector& stored, Sealing& opening)> change;
        std::size_t delivered_before_failure;
    };
    // Stored size of one full frame: 65,536 + 20.
    constexpr std::size_t frame = 65556;
    const std::vector<Case> cases = {
        {"swapped frames 1 and 2",
         [](ByteVector& b, Sealing&) {
             // Frames 1 and 2 trade places. Frame 0 still opens, and the frame now at index 1
             // fails because its nonce was built with index 2.
             std::swap_ranges(b.begin() + frame, b.begin() + 2 * frame, b.begin() + 2 * frame);
         },
         65536},
        {"first frame repeated",
         [](ByteVector& b, Sealing&) { std::copy(b.begin(), b.begin() + frame, b.begin() + frame); }, 65536},
        {"moved to another entry of the same size and compression",
         [](ByteVector&, Sealing& o) {
             // Same size and compression, but a different prefix and path, so even the first frame
             // fails.
             o.nonce_prefix = prefix(2);
             o.associated_data = core::entry_associated_data(file_entry("docs/b.txt", 5000, core::Compression::Zstd));
         },
         0},
        {"path changed",
         [](ByteVector&, Sealing& o) {
             // One letter of the path differs in case, which is enough to change the associated
             // data.
             o.associated_data = core::entry_associated_data(file_entry("docs/A.txt", 5000, core::Compression::Zstd));
         },
         0},
        {"size changed",
         [](ByteVector&, Sealing& o) {
             o.associated_data = core::entry_associated_data(file_entry("docs/a.txt", 5001, core::Compression::Zstd));
         },
         0},
        {"compression changed",
         [](ByteVector&, Sealing& o) {
             o.associated_data = core::entry_associated_data(file_entry("docs/a.txt", 5000, core::Compression::Xz));
         },
         0},
        {"compression dropped",
         [](ByteVector&, Sealing& o) {
             // A missing compression is encoded as "none", so it differs from "zstd".
             o.associated_data = core::entry_associated_data(file_entry("docs/a.txt", 5000, std::nullopt));
         },
         0},
        {"nonce prefix changed", [](ByteVector&, Sealing& o) { o.nonce_prefix[15] ^= 1; }, 0},
        {"wrong key", [](ByteVector&, Sealing& o) { o.key = test_key(2); }, 0},
        {"ciphertext byte of the last frame flipped", [](ByteVector& b, Sealing&) { b[3 * frame + 4] ^= 0x80; },
         3 * 65536},
        {"tag byte flipped", [](ByteVector& b, Sealing&) { b[frame - 1] ^= 1; }, 0},
        {"length field of the last frame shortened",
         [](ByteVector& b, Sealing&) {
             put_length_field(b, 3 * frame, 50);  // body now ends early inside what was ciphertext
             // The stream now ends exactly where a 50-byte frame and its tag would, so the framing
             // looks sound and only authentication can catch it.
             b.resize(3 * frame + 4 + 50 + 16);
         },
         3 * 65536},
    };
    const Sealing sealing;
    // Three full frames and a 100-byte fourth.
    const ByteVector plaintext = pattern(3 * 65536 + 100);
    const ByteVector original = seal(plaintext, sealing);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ByteVector stored = original;
        Sealing opening;
        c.change(stored, opening);
        const Opened opened = open(stored, opening);
        ASSERT_TRUE(opened.error.has_value());
        EXPECT_TRUE(opened.error->is_decryption_failure());
        // Every authentication failure has the same kind and text, whatever was changed.
        EXPECT_EQ(opened.error->kind(), IoErrorKind::InvalidData);
        EXPECT_EQ(opened.error->message(), "decryption failed");
        EXPECT_EQ(opened.plaintext.size(), c.delivered_before_failure);
    }
}

TEST(Frames, DamagedFramingIsReportedBeforeAuthentication) {
    struct Case {
        const char* name;
        std::function<void(ByteVector&)> change;
        IoErrorKind kind;
        std::string text;
        std::size_t consumed;  // stored bytes read when the failure is seen
    };
    constexpr std::size_t frame = 65556;
    // Body cut: the length 65,536 is read, then the body read hits the end after 10 bytes, so
    // frame + 14 bytes are consumed. A length field cut after one or two bytes also gives
    // UnexpectedEof, unlike a cut exactly at a frame boundary. Lengths outside 1 to 65,536 are
    // rejected right after the 4-byte field, before any body is read.
    const std::vector<Case> cases = {
        {"cut 10 bytes into the second frame's body", [](ByteVector& b) { b.resize(frame + 4 + 10); },
         IoErrorKind::UnexpectedEof, "failed to fill whole buffer", frame + 14},
        {"cut inside the second length field", [](ByteVector& b) { b.resize(frame + 2); }, IoErrorKind::UnexpectedEof,
         "failed to fill whole buffer", frame + 2},
        {"cut after one byte of the second length field", [](ByteVector& b) { b.resize(frame + 1); },
         IoErrorKind::UnexpectedEof, "failed to fill whole buffer", frame + 1},
        {"length 0", [](ByteVector& b) { put_length_field(b, frame, 0); }, IoErrorKind::InvalidData,
         "invalid encrypted archive frame length", frame + 4},
        {"length 65537", [](ByteVector& b) { put_length_field(b, frame, 65537); }, IoErrorKind::InvalidData,
         "invalid encrypted archive frame length", frame + 4},
        {"length 2^32-1", [](ByteVector& b) { put_length_field(b, frame, 0xFFFFFFFF); }, IoErrorKind::InvalidData,
         "invalid encrypted archive frame length", frame + 4},
    };
    const Sealing s;
    // Two full frames and a 100-byte third; every change hits the second frame, which starts at
    // offset frame.
    const ByteVector original = seal(pattern(2 * 65536 + 100), s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ByteVector stored = original;
        c.change(stored);
        const Opened opened = open(stored, s);
        ASSERT_TRUE(opened.error.has_value());
        // These are framing errors, kept distinct from authentication failures.
        EXPECT_FALSE(opened.error->is_decryption_failure());
        EXPECT_EQ(opened.error->kind(), c.kind);
        EXPECT_EQ(opened.error->message(), c.text);
        EXPECT_EQ(opened.consumed, c.consumed);
        EXPECT_EQ(opened.plaintext.size(), 65536u);  // the first frame was fine
    }
}

TEST(Frames, MissingTrailingFramesEndCleanly) {
    // Left to the size and checksum checks of extraction: a stream cut at a
    // frame boundary looks complete here.
    const Sealing s;
    const ByteVector plaintext = pattern(2 * 65536);
    ByteVector stored = seal(plaintext, s);
    // The stream now ends right after the first frame's tag.
    stored.resize(65556);
    const Opened opened = open(stored, s);
    EXPECT_FALSE(opened.error.has_value());
    EXPECT_EQ(opened.plaintext.size(), 65536u);
}

TEST(Frames, SinkFailures) {
    struct Case {
        const char* name;
        int fail_from_call;
        std::optional<IoError> error;
        IoErrorKind kind;
        std::string text;
    };
    // In the second case, the sealer writes the length field and the body in separate calls, and
    // the body write that takes nothing becomes WriteZero. The third case's StorageFull error
    // comes through with its own kind and text.
    const std::vector<Case> cases = {
        {"sink takes nothing", 1, std::nullopt, IoErrorKind::WriteZero, "failed to write whole buffer"},
        {"sink takes the length but not the body", 2, std::nullopt, IoErrorKind::WriteZero,
         "failed to write whole buffer"},
        {"sink reports its own error", 1, IoError::custom(IoErrorKind::StorageFull, "disk full"),
         IoErrorKind::StorageFull, "disk full"},
    };
    const Sealing s;
    const ByteVector plaintext = pattern(65536);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FailingSink sink(c.fail_from_call, c.error);
        FrameSealer sealer(sink, s.key, s.nonce_prefix, s.associated_data);
        auto written = sealer.write(plaintext);  // a full buffer is sealed at once
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error().kind(), c.kind);
        EXPECT_EQ(written.error().message(), c.text);
        // The sealer refuses to go on after a lost frame.
        auto more = sealer.write(plaintext);
        ASSERT_FALSE(more.has_value());
        EXPECT_EQ(more.error(), written.error());
        // finish reports failure as well, so a lost frame cannot be followed by a successful
        // finish.
        EXPECT_FALSE(sealer.finish().has_value());
    }
}

TEST(Frames, PartialSinkWritesAreContinued) {
    const Sealing s;
    const ByteVector plaintext = pattern(65536 + 77);
    // The sink takes 3 bytes per call. The sealer loops until every frame is stored, giving output
    // identical to an unrestricted sink.
    VectorSink sink(3);
    FrameSealer sealer(sink, s.key, s.nonce_prefix, s.associated_data);
    ASSERT_TRUE(sealer.write(plaintext).has_value());
    ASSERT_TRUE(sealer.finish().has_value());
    EXPECT_EQ(sink.bytes, seal(plaintext, s));
}

TEST(Frames, NothingIsWrittenBeforeAFrameIsFull) {
    const Sealing s;
    VectorSink sink;
    FrameSealer sealer(sink, s.key, s.nonce_prefix, s.associated_data);
    // 65,535 bytes leave the frame one byte short, so nothing is sealed yet.
    ASSERT_TRUE(sealer.write(pattern(65535)).has_value());
    EXPECT_TRUE(sink.bytes.empty());
    ASSERT_TRUE(sealer.write(pattern(1)).has_value());
    // The 65,536th byte completes the frame, which is sealed and written at once: 65,536 + 20
    // bytes.
    EXPECT_EQ(sink.bytes.size(), 65556u);
    ASSERT_TRUE(sealer.finish().has_value());
    EXPECT_EQ(sink.bytes.size(), 65556u);  // an empty remainder adds no frame
}

TEST(Frames, AssociatedData) {
    // The expected bytes are the listed parts with one zero byte between them.
    const auto joined = [](std::initializer_list<std::string_view> parts) {
        ByteVector out;
        for (std::string_view part : parts) {
            if (!out.empty()) out.push_back(0);
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    };
    struct Case {
        ManifestEntry entry;
        ByteVector expected;
    };
    const std::vector<Case> cases = {
        {file_entry("docs/a.txt", 5, core::Compression::Zstd), joined({"orvanta-entry-v1", "docs/a.txt", "5", "zstd"})},
        {file_entry("b", 0, core::Compression::Xz), joined({"orvanta-entry-v1", "b", "0", "xz"})},
        {file_entry("c", 18446744073709551615u, std::nullopt),
         joined({"orvanta-entry-v1", "c", "18446744073709551615", "none"})},
        {file_entry("\xC3\xA9t\xC3\xA9/r", 10, core::Compression::Zstd),
         joined({"orvanta-entry-v1", "\xC3\xA9t\xC3\xA9/r", "10", "zstd"})},
    };
    for (const auto& c : cases) EXPECT_EQ(core::entry_associated_data(c.entry), c.expected);
    // 34 bytes: the 16-byte label, the 10-byte path, one digit, the 4-byte compression name and
    // three separators.
    EXPECT_EQ(core::entry_associated_data(cases[0].entry).size(), 16u + 1 + 10 + 1 + 1 + 1 + 4);
}

}  // namespace
