/*
 * Tests compress_entry and a reused EntryCompressor against the in-memory fixtures. Each test
 * compresses sample content, checks the returned count and checksum, compares the stream byte for
 * byte with what libzstd or liblzma produce when called directly at the expected level, and
 * decodes it back through open_entry_decoder. The helpers compress_ok and decode_ok only record
 * failures as non-fatal expectations and return default or empty values, so later checks in the
 * same test still run. The remaining tests use the reader and writer knobs to check the read
 * pattern, level checks, retries and continuations, error passthrough, and that no codec state or
 * level carries over from one entry to the next.
 */
#include <gtest/gtest.h>
#include <lzma.h>
#include <zstd.h>

#include <limits>

#include "codec_fixtures.hpp"
#include "orvanta/core/hash/entry_compressor.hpp"
#include "orvanta/core/hash/entry_decoder.hpp"
#include "support/test_support.hpp"

using namespace orvanta::core;
using namespace orvanta::test;

namespace {

// Expected hex checksum of an entry whose source yields no bytes; the empty-source test compares
// to_hex of entry.checksum against it.
const std::string empty_blake3 = "af1349b9f5f9a1a6a0404dea36dcc9499bcb25c9adc112b7cc9a93cae41f3262";

// Pairs the returned entry (count and checksum) with every byte the destination collected.
struct Compressed {
    CompressedEntry entry;
    Data stream;
};

// On failure this records an expectation and still returns a default CompressedEntry plus whatever
// the destination holds, so the caller's own comparisons go on to fail too.
Compressed compress_ok(Compression method, std::optional<std::int32_t> level, const Data& content) {
    MemoryReader source(content);
    MemoryWriter destination;
    auto r = compress_entry(method, level, source, destination);
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().message());
    return {r.value_or(CompressedEntry{}), destination.bytes};
}

// Returns empty data both when opening or reading fails and when an empty entry decodes correctly,
// so only the expectations recorded here tell these cases apart.
Data decode_ok(Compression method, const Data& stream) {
    MemoryReader stored(stream);
    auto decoder = open_entry_decoder(method, stored);
    EXPECT_TRUE(decoder.has_value());
    if (!decoder) return {};
    auto out = read_all(**decoder);
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().message());
    return out.value_or(Data{});
}

// libzstd's plain streaming API, fed in the same 8192-byte pieces.
Data zstd_reference(int level, const Data& content) {
    // The reference compressor uses the library directly, with no fixture readers or writers in
    // between, so any difference in the stream comes from how compress_entry drives the codec.
    ZSTD_CStream* cs = ZSTD_createCStream();
    ZSTD_initCStream(cs, level);
    // The output buffer is sized to compressBound plus 1024 spare bytes, so one ZSTD_outBuffer is
    // meant to hold the whole frame.
    Data out(ZSTD_compressBound(content.size()) + 1024);
    ZSTD_outBuffer ob{out.data(), out.size(), 0};
    // Input goes in as consecutive 8192-byte slices plus a shorter last one; 20000 bytes, for
    // example, go in as 8192, 8192 and 3616.
    for (std::size_t off = 0; off < content.size(); off += 8192) {
        ZSTD_inBuffer ib{content.data() + off, std::min<std::size_t>(8192, content.size() - off), 0};
        while (ib.pos < ib.size) EXPECT_FALSE(ZSTD_isError(ZSTD_compressStream(cs, &ob, &ib)));
    }
    // ZSTD_endStream returns how much is still left to flush, so the loop runs until it reports 0.
    // With empty content the for loop never runs, and this call alone writes a complete frame.
    while (ZSTD_endStream(cs, &ob) != 0) {
    }
    ZSTD_freeCStream(cs);
    // ob.pos counts the bytes written, so the unused tail of the buffer is dropped here.
    out.resize(ob.pos);
    return out;
}

// liblzma's easy encoder with a CRC64 check, given everything in one call.
Data xz_reference(std::uint32_t preset, const Data& content) {
    lzma_stream s = LZMA_STREAM_INIT;
    EXPECT_EQ(lzma_easy_encoder(&s, preset, LZMA_CHECK_CRC64), LZMA_OK);
    // lzma_stream_buffer_bound gives the largest possible output for this input size, which is why
    // one LZMA_FINISH call is expected to end the stream.
    Data out(lzma_stream_buffer_bound(content.size()));
    s.next_in = content.data();
    s.avail_in = content.size();
    s.next_out = out.data();
    s.avail_out = out.size();
    EXPECT_EQ(lzma_code(&s, LZMA_FINISH), LZMA_STREAM_END);
    // avail_out is the untouched tail of the buffer; subtracting it leaves exactly the encoded
    // bytes.
    out.resize(out.size() - s.avail_out);
    lzma_end(&s);
    return out;
}

// The level passes through unchanged for zstd; for xz it is cast to a preset, and callers here
// only pass 0 to 9.
Data reference(Compression method, int level, const Data& content) {
    return method == Compression::Zstd ? zstd_reference(level, content)
                                       : xz_reference(static_cast<std::uint32_t>(level), content);
}

const Compression methods[] = {Compression::Zstd, Compression::Xz};

// Even an empty entry must produce the format's header and trailer. The default levels it is
// compared against are 3 for zstd and 6 for xz, matching what nullopt selects.
TEST(CompressEntry, EmptySourceGivesEmptyChecksumAndACompleteStream) {
    for (auto method : methods) {
        SCOPED_TRACE(compression_text(method));
        auto [entry, stream] = compress_ok(method, std::nullopt, {});
        EXPECT_EQ(entry.count, 0u);
        EXPECT_EQ(to_hex({entry.checksum.begin(), entry.checksum.end()}), empty_blake3);
        EXPECT_FALSE(stream.empty());
        EXPECT_EQ(stream, reference(method, method == Compression::Zstd ? 3 : 6, {}));
        EXPECT_TRUE(decode_ok(method, stream).empty());
    }
}

// Each read asks for 8192 bytes, and the end is only seen through a read that returns 0. That is
// why exactly 8192 bytes still takes two reads and 8193 bytes takes three.
TEST(CompressEntry, ReadsTheSourceIn8192BytePieces) {
    struct Case {
        std::size_t size;
        std::vector<std::size_t> returned;
    };
    const Case cases[] = {
        {0, {0}},
        {8192, {8192, 0}},
        {8193, {8192, 1, 0}},
        {20000, {8192, 8192, 3616, 0}},
    };
    for (auto method : methods) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(compression_text(method)) + " " + std::to_string(c.size));
            const Data content = sample_content(c.size);
            MemoryReader source(content);
            MemoryWriter destination;
            auto r = compress_entry(method, std::nullopt, source, destination);
            ASSERT_TRUE(r) << r.error().message();
            EXPECT_EQ(source.returned, c.returned);
            // There is one request of 8192 bytes for each returned count, including the final read
            // that returns 0.
            EXPECT_EQ(source.requested, std::vector<std::size_t>(c.returned.size(), 8192));
            EXPECT_EQ(r->count, c.size);
            EXPECT_EQ(r->checksum, blake3(content));
            EXPECT_EQ(decode_ok(method, destination.bytes), content);
        }
    }
}

// Equal streams show that the requested level really reached the library; level 0 maps to 3
// because libzstd treats 0 as its default.
TEST(CompressEntry, OutputMatchesTheLibrariesAtTheChosenLevel) {
    const Data content = sample_content(300'000);
    const Data empty;
    struct Case {
        Compression method;
        std::optional<std::int32_t> level;
        int reference_level;
        // A reference, so each case points at the local content or empty, both of which outlive
        // the array.
        const Data& content;
    };
    const Case cases[] = {
        {Compression::Zstd, std::nullopt, 3, content},
        {Compression::Zstd, 3, 3, content},
        {Compression::Zstd, 0, 3, content},  // libzstd's own default
        {Compression::Zstd, -5, -5, content},
        // Out-of-range levels reach libzstd unchanged and it clamps them. Above
        // its strongest level a context for unknown sizes takes ~650 MB and
        // seconds to set up, so that side is shown on an empty entry, where
        // libzstd sizes the context for 0 bytes.
        {Compression::Zstd, -1'000'000, ZSTD_minCLevel(), content},
        {Compression::Zstd, 100, ZSTD_maxCLevel(), empty},
        {Compression::Xz, std::nullopt, 6, content},
        {Compression::Xz, 0, 0, content},
        {Compression::Xz, 1, 1, content},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(compression_text(c.method)) + " level " +
                     (c.level ? std::to_string(*c.level) : std::string("default")));
        auto [entry, stream] = compress_ok(c.method, c.level, c.content);
        EXPECT_EQ(entry.count, c.content.size());
        EXPECT_EQ(stream, reference(c.method, c.reference_level, c.content));
        EXPECT_EQ(decode_ok(c.method, stream), c.content);
    }
}

// Levels above 9, below 0 and the int32 minimum must all fail before anything happens: the source
// never receives a read request and the destination is never called.
TEST(CompressEntry, XzLevelOutsideZeroToNineIsRefusedBeforeAnyByteMoves) {
    for (const std::int32_t level : {10, -1, 12, std::numeric_limits<std::int32_t>::min()}) {
        SCOPED_TRACE(level);
        MemoryReader source(sample_content(100));
        MemoryWriter destination;
        auto r = compress_entry(Compression::Xz, level, source, destination);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), Error::invalid_compression_level("xz", level));
        EXPECT_TRUE(source.requested.empty());
        EXPECT_EQ(destination.calls, 0u);
    }
}

// Every real read comes after one interrupted attempt, every odd write call is interrupted, and
// each write takes at most 777 bytes. Matching a clean run proves nothing is lost or repeated.
TEST(CompressEntry, AwkwardDestinationStillGetsTheWholeStream) {
    // Interrupted writes are repeated and partial writes continued.
    const Data content = sample_content(100'000);
    for (auto method : methods) {
        SCOPED_TRACE(compression_text(method));
        MemoryReader source(content);
        source.interrupt_every_read = true;
        MemoryWriter destination;
        destination.max_take = 777;
        destination.interrupt_every_other = true;
        auto r = compress_entry(method, std::nullopt, source, destination);
        ASSERT_TRUE(r) << r.error().message();
        EXPECT_EQ(r->count, content.size());
        EXPECT_EQ(destination.bytes, compress_ok(method, std::nullopt, content).stream);
    }
}

TEST(CompressEntry, FailuresOfSourceAndDestination) {
    const IoError disk = IoError::from_os(EIO);
    struct Case {
        const char* name;
        std::optional<std::pair<std::size_t, IoError>> source_fails;
        bool destination_refuses;
        std::optional<std::pair<std::size_t, IoError>> destination_fails;
        IoError expected;
    };
    // A source failing at 10000 bytes and a destination failing on its first call must both
    // surface the same EIO error unchanged; a destination that returns 0 must turn into a
    // WriteZero error with this exact text.
    const Case cases[] = {
        {"source fails", std::pair{std::size_t{10000}, disk}, false, std::nullopt, disk},
        {"destination takes nothing", std::nullopt, true, std::nullopt,
         IoError::custom(IoErrorKind::WriteZero, "writer will not accept any more data")},
        {"destination fails", std::nullopt, false, std::pair{std::size_t{0}, disk}, disk},
    };
    for (auto method : methods) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(compression_text(method)) + ": " + c.name);
            MemoryReader source(sample_content(50'000));
            source.fail_at = c.source_fails;
            MemoryWriter destination;
            destination.refuse = c.destination_refuses;
            destination.fail_at = c.destination_fails;
            auto r = compress_entry(method, std::nullopt, source, destination);
            ASSERT_FALSE(r);
            EXPECT_EQ(r.error(), Error(c.expected));
        }
    }
}

TEST(EntryCompressor, EachEntryStartsFromFreshCodecState) {
    // The same content twice through one compressor: a context that kept its
    // history would find the first copy and emit a smaller second stream.
    // A failed entry in between must leave nothing behind either.
    const Data a = sample_content(200'000, 7);
    const Data b = sample_content(5'000, 8);
    // One compressor is shared across both methods, both levels and a failed run, so any history
    // it kept would show up in the later comparisons.
    EntryCompressor compressor;
    auto run = [&](Compression method, std::optional<std::int32_t> level, const Data& content) {
        MemoryReader source(content);
        MemoryWriter destination;
        auto r = compressor.compress(method, level, source, destination);
        EXPECT_TRUE(r) << (r ? "" : r.error().message());
        if (r) {
            EXPECT_EQ(r->checksum, blake3(content));
        }
        return destination.bytes;
    };
    for (auto method : methods) {
        SCOPED_TRACE(compression_text(method));
        const Data fresh_a = compress_ok(method, std::nullopt, a).stream;
        EXPECT_EQ(run(method, std::nullopt, a), fresh_a);
        EXPECT_EQ(run(method, std::nullopt, a), fresh_a);
        EXPECT_EQ(run(method, 1, b), compress_ok(method, 1, b).stream);  // level does not stick either
        EXPECT_EQ(run(method, std::nullopt, a), fresh_a);

        // The failure comes 100000 bytes into 200000, so the entry stops mid-stream with the codec
        // part-way through.
        MemoryReader failing(a);
        failing.fail_at = std::pair{std::size_t{100'000}, IoError::from_os(EIO)};
        MemoryWriter sink;
        ASSERT_FALSE(compressor.compress(method, std::nullopt, failing, sink));
        EXPECT_EQ(run(method, std::nullopt, b), compress_ok(method, std::nullopt, b).stream);
    }
    // After the loop the last method used was xz, so this checks that switching back to zstd also
    // starts clean.
    EXPECT_EQ(run(Compression::Zstd, std::nullopt, b), compress_ok(Compression::Zstd, std::nullopt, b).stream);
}

}  // namespace
