/*
 * Tests BufferedWriter over MemoryWriter, a fixture that records bytes and counts calls and can
 * cap, interrupt, fail or refuse each write. The cases cover how small writes gather and large
 * ones pass straight through. They also cover how flush copes with partial, interrupted and failed
 * writes, and how a VerifyingSink in front still stops excess bytes.
 */
#include <gtest/gtest.h>

#include "codec_fixtures.hpp"
#include "orvanta/core/buffered_writer.hpp"
#include "orvanta/core/hash/verifying_sink.hpp"

using namespace orvanta::core;
using namespace orvanta::test;

namespace {

TEST(BufferedWriter, GathersSmallPiecesIntoFewWrites) {
    const Data content = sample_content(100'000);
    MemoryWriter inner;
    BufferedWriter buffered(inner, 32'768);
    for (std::size_t off = 0; off < content.size(); off += 1000) {
        const std::size_t n = std::min<std::size_t>(1000, content.size() - off);
        ASSERT_EQ(buffered.write({content.data() + off, n}), n);
    }
    EXPECT_EQ(buffered.accepted(), content.size());
    // With 1000-byte pieces and a 32,768 buffer, 32 pieces fit and the 33rd forces a write. So
    // writes happen after 32, 64 and 96 pieces, and flush sends the last 4000 as the fourth call.
    EXPECT_EQ(inner.calls, 3u);  // each time the next piece no longer fits
    ASSERT_TRUE(buffered.flush());
    EXPECT_EQ(inner.calls, 4u);
    EXPECT_EQ(inner.bytes, content);
    EXPECT_EQ(buffered.buffered(), 0u);
}

TEST(BufferedWriter, LargePiecesGoStraightThroughInOrder) {
    const Data content = sample_content(100'000);
    MemoryWriter inner;
    BufferedWriter buffered(inner, 8192);
    ASSERT_EQ(buffered.write({content.data(), 100}), 100u);
    ASSERT_EQ(buffered.write({content.data() + 100, 50'000}), 50'000u);
    // The 50,000-byte piece exceeds the 8192 capacity, so the pending 100 go out first and the
    // piece bypasses the buffer.
    EXPECT_EQ(inner.calls, 2u);  // the buffered 100 bytes first, then the piece itself
    ASSERT_EQ(buffered.write({content.data() + 50'100, 49'900}), 49'900u);
    ASSERT_TRUE(buffered.flush());
    EXPECT_EQ(inner.bytes, content);
}

TEST(BufferedWriter, FlushRepeatsInterruptionsAndContinuesPartialWrites) {
    const Data content = sample_content(10'000);
    MemoryWriter inner;
    // Each write takes at most 999 bytes and every other one is interrupted, so flush must retry
    // and carry on from partial writes.
    inner.max_take = 999;
    inner.interrupt_every_other = true;
    BufferedWriter buffered(inner, 65'536);
    ASSERT_TRUE(orvanta::platform::write_all(buffered, content));
    ASSERT_TRUE(buffered.flush());
    EXPECT_EQ(inner.bytes, content);
}

TEST(BufferedWriter, FailedFlushKeepsTheBytesForALaterTry) {
    const Data content = sample_content(10'000);
    const IoError full = IoError::from_os(ENOSPC);
    MemoryWriter inner;
    inner.max_take = 4000;
    inner.fail_at = std::pair{std::size_t{4000}, full};
    BufferedWriter buffered(inner, 65'536);
    ASSERT_TRUE(orvanta::platform::write_all(buffered, content));
    auto flushed = buffered.flush();
    ASSERT_FALSE(flushed);
    EXPECT_EQ(flushed.error(), full);
    // All 10,000 bytes sit in the 65,536 buffer. Flush's first call takes 4000, the next fails,
    // and the other 6000 stay buffered for the retry.
    EXPECT_EQ(buffered.buffered(), 6000u);

    inner.fail_at.reset();
    ASSERT_TRUE(buffered.flush());
    EXPECT_EQ(inner.bytes, content);
}

TEST(BufferedWriter, WriteThatMustFlushFirstTakesNothingOnFailure) {
    const IoError full = IoError::from_os(ENOSPC);
    MemoryWriter inner;
    inner.fail_at = std::pair{std::size_t{0}, full};
    BufferedWriter buffered(inner, 100);
    ASSERT_EQ(buffered.write(Data(60, 1)), 60u);
    // 60 + 60 exceeds 100, so the buffer must flush first. Since that fails, the second write
    // accepts nothing.
    auto w = buffered.write(Data(60, 2));
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error(), full);
    EXPECT_EQ(buffered.accepted(), 60u);

    MemoryWriter refusing;
    refusing.refuse = true;
    buffered.reset(refusing);
    ASSERT_EQ(buffered.write(Data(60, 3)), 60u);
    auto f = buffered.flush();
    ASSERT_FALSE(f);
    // A writer that accepts zero bytes makes flush fail with WriteZero.
    EXPECT_EQ(f.error(), IoError::custom(IoErrorKind::WriteZero, "failed to write whole buffer"));
}

TEST(BufferedWriter, SinkLimitStillHoldsInFrontOfTheBuffer) {
    // The size limit is judged per chunk before the buffer sees it, so an
    // overlong entry never gets its excess into the file even when flushed.
    const Data content = sample_content(20'000);
    MemoryWriter file;
    BufferedWriter buffered(file);
    VerifyingSink sink(19'999, buffered);
    MemoryReader decoder(content);
    ASSERT_FALSE(decode_into(decoder, sink));
    EXPECT_TRUE(sink.exceeded());
    ASSERT_TRUE(buffered.flush());
    // The expectation shows the first 16,384-byte chunk passed the limit of 19,999. The remaining
    // chunk would bring the total to 20,000, so it was refused whole.
    EXPECT_EQ(file.bytes, Data(content.begin(), content.begin() + 16'384));
}

}  // namespace
