/*
 * Tests decode_into, which reads decoded bytes from a reader and passes them through a
 * VerifyingSink into a target writer. The sink is given a declared size. It counts and
 * blake3-hashes only the bytes the target actually took. It refuses, whole, any write that would
 * take the total past the declared size, returns the fixed InvalidData error below and sets its
 * exceeded flag. The tests check where output stops, that count and digest match what reached the
 * target, that the first read or write failure comes back unchanged, and that restart clears the
 * per-entry state.
 */
#include <gtest/gtest.h>

#include "codec_fixtures.hpp"
#include "orvanta/core/hash/entry_compressor.hpp"
#include "orvanta/core/hash/entry_decoder.hpp"
#include "orvanta/core/hash/verifying_sink.hpp"

using namespace orvanta::core;
using namespace orvanta::test;

namespace {

// The error decode_into must return when the sink refuses a write for going over the declared
// size; tests compare against it with ==.
const IoError exceeds = IoError::custom(IoErrorKind::InvalidData, "decoded entry exceeds declared size");

// Returns the first n bytes of d. n must not exceed d.size(), which holds in every call here
// because written counts never pass the content length.
Data prefix(const Data& d, std::size_t n) { return Data(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(n)); }

TEST(DecodeInto, HoldsTheContentToTheDeclaredSize) {
    // The plain reader hands out full 8192-byte chunks, so it is clear which
    // chunk crosses the limit: the ones before it are written, it is not.
    const Data content = sample_content(20'000);
    // limit is the declared size, ok whether decoding should succeed, and written how many bytes
    // should reach the target.
    struct Case {
        std::uint64_t limit;
        bool ok;
        std::size_t written;
    };
    // The content is read as 8192, 8192 and 3616 bytes. At 19,999 the third chunk would bring the
    // total to 20,000, so it is refused whole and 16,384 remain. At 16,384 the same chunk is
    // refused. At 8191 and 0 the very first chunk already overshoots, so nothing is written.
    const Case cases[] = {
        {20'000, true, 20'000},
        {19'999, false, 16'384},  // one byte more than declared
        {100'000, true, 20'000},  // fewer bytes than declared: a later size check catches it
        {16'384, false, 16'384},
        {8'191, false, 0},
        {0, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.limit);
        MemoryReader decoder(content);
        MemoryWriter target;
        VerifyingSink sink(c.limit, target);
        auto r = decode_into(decoder, sink);
        EXPECT_EQ(r.has_value(), c.ok);
        if (!c.ok) {
            EXPECT_EQ(r.error(), exceeds);
        }
        EXPECT_EQ(sink.exceeded(), !c.ok);
        // Whatever the outcome, the target holds an exact prefix of the content, never part of a
        // refused chunk.
        EXPECT_EQ(target.bytes, prefix(content, c.written));
        EXPECT_EQ(sink.written(), c.written);
        // The digest covers exactly the bytes the target holds, so a refused chunk is neither
        // written nor hashed.
        EXPECT_EQ(sink.digest(), blake3(target.bytes));
        // Every read asked for 8192 bytes, which is what makes the written counts above
        // predictable.
        EXPECT_EQ(decoder.requested, std::vector<std::size_t>(decoder.requested.size(), 8192));
    }
}

// Real zstd and xz decoders choose their own output sizes, so only the error, the flag and a
// strict prefix of the content are checked, not an exact length.
TEST(DecodeInto, RealDecoderOneByteOverTheLimit) {
    const Data content = sample_content(100'000);
    for (auto method : {Compression::Zstd, Compression::Xz}) {
        SCOPED_TRACE(compression_text(method));
        MemoryReader source(content);
        MemoryWriter stream;
        ASSERT_TRUE(compress_entry(method, std::nullopt, source, stream));
        MemoryReader stored(stream.bytes);
        auto decoder = open_entry_decoder(method, stored);
        ASSERT_TRUE(decoder);
        MemoryWriter target;
        // One byte less than the real size, so some write must trip the limit before the end.
        VerifyingSink sink(content.size() - 1, target);
        auto r = decode_into(**decoder, sink);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), exceeds);
        EXPECT_TRUE(sink.exceeded());
        EXPECT_LT(target.bytes.size(), content.size());
        EXPECT_EQ(target.bytes, prefix(content, target.bytes.size()));
    }
}

TEST(VerifyingSink, HashesAndCountsOnlyWhatTheTargetTook) {
    const Data content = sample_content(30'000);
    MemoryReader decoder(content);
    // Interrupted reads, interrupted writes and a target taking at most 1000 bytes per call still
    // deliver the whole content, and the sink's count and digest follow each partial take.
    decoder.interrupt_every_read = true;
    MemoryWriter target;
    target.max_take = 1000;
    target.interrupt_every_other = true;
    VerifyingSink sink(content.size(), target);
    ASSERT_TRUE(decode_into(decoder, sink));
    EXPECT_EQ(target.bytes, content);
    EXPECT_EQ(sink.written(), content.size());
    EXPECT_EQ(sink.digest(), blake3(content));
    EXPECT_FALSE(sink.exceeded());

    // A single write that the target takes in part reports and hashes that part.
    MemoryWriter partial;
    // The target takes 10 of the 50 bytes offered; the sink reports 10 and hashes just those 10.
    partial.max_take = 10;
    VerifyingSink direct(100, partial);
    EXPECT_EQ(direct.write({content.data(), 50}), 10u);
    EXPECT_EQ(direct.written(), 10u);
    EXPECT_EQ(direct.digest(), blake3(prefix(content, 10)));
}

// Each injected failure must come back as the exact error, not replaced by the sink's size error
// or a generic one.
TEST(DecodeInto, FirstFailureComesBackUnchanged) {
    const IoError disk = IoError::from_os(ENOSPC);
    struct Case {
        const char* name;
        std::optional<std::pair<std::size_t, IoError>> read_fails;
        bool target_refuses;
        std::optional<std::pair<std::size_t, IoError>> target_fails;
        IoError expected;
        std::size_t written;
    };
    // Reads fail after 9000 bytes, so those 9000 still reach the target. A target that takes zero
    // bytes becomes WriteZero. A target failing at 8192 bytes leaves exactly the first chunk
    // written.
    const Case cases[] = {
        {"decoder fails", std::pair{std::size_t{9000}, IoError::decryption_failed()}, false, std::nullopt,
         IoError::decryption_failed(), 9000},
        {"target takes nothing", std::nullopt, true, std::nullopt,
         IoError::custom(IoErrorKind::WriteZero, "failed to write whole buffer"), 0},
        {"target fails", std::nullopt, false, std::pair{std::size_t{8192}, disk}, disk, 8192},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryReader decoder(sample_content(20'000));
        decoder.fail_at = c.read_fails;
        MemoryWriter target;
        target.refuse = c.target_refuses;
        target.fail_at = c.target_fails;
        VerifyingSink sink(20'000, target);
        auto r = decode_into(decoder, sink);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), c.expected);
        // The decryption-failure marker must survive as well, so callers can still tell a
        // decryption failure apart from other errors.
        EXPECT_EQ(r.error().is_decryption_failure(), c.expected.is_decryption_failure());
        EXPECT_EQ(sink.written(), c.written);
        // None of these failures is counted as going over the declared size.
        EXPECT_FALSE(sink.exceeded());
    }
}

// The first entry goes over its 10-byte limit. After restart with a new size and target, none of
// it remains in the count, digest or flag.
TEST(VerifyingSink, RestartForgetsTheLastEntry) {
    const Data a = sample_content(5000, 1);
    const Data b = sample_content(3000, 2);
    MemoryWriter first, second;
    VerifyingSink sink(10, first);
    ASSERT_FALSE(sink.write(a));
    ASSERT_TRUE(sink.exceeded());
    sink.restart(b.size(), second);
    MemoryReader decoder(b);
    ASSERT_TRUE(decode_into(decoder, sink));
    EXPECT_FALSE(sink.exceeded());
    EXPECT_EQ(sink.written(), b.size());
    EXPECT_EQ(sink.digest(), blake3(b));
    // The refused 5000-byte write left the first target untouched.
    EXPECT_TRUE(first.bytes.empty());
    EXPECT_EQ(second.bytes, b);
}

}  // namespace
