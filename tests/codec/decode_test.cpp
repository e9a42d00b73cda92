/*
 * Tests entry decoding both through open_entry_decoder and through a reused EntryDecoder. Content
 * is round-tripped after compression at the default level. Damaged or foreign streams must fail
 * with exact error kinds and texts. zstd must keep reading across concatenated frames while xz
 * stops after its one stream, and the tests also check the read size asked of the stored stream
 * and that the stored reader's own error comes back unchanged. The decode helper returns the open
 * error or read_all's result untouched, so tests can inspect the exact error.
 */
#include <gtest/gtest.h>

#include "codec_fixtures.hpp"
#include "orvanta/core/hash/entry_compressor.hpp"
#include "orvanta/core/hash/entry_decoder.hpp"

using namespace orvanta::core;
using namespace orvanta::test;

namespace {

// A compression failure is only recorded; the bytes collected so far are still returned.
Data compress(Compression method, const Data& content) {
    MemoryReader source(content);
    MemoryWriter destination;
    EXPECT_TRUE(compress_entry(method, std::nullopt, source, destination));
    return destination.bytes;
}

Result<Data> decode(Compression method, const Data& stream) {
    MemoryReader stored(stream);
    auto decoder = open_entry_decoder(method, stored);
    if (!decoder) return std::unexpected(decoder.error());
    return read_all(**decoder);
}

TEST(EntryDecoder, RoundTripsContentOfEverySize) {
    for (auto method : {Compression::Zstd, Compression::Xz}) {
        // The sizes sit around the 8192-byte read size and well past it; using the size as the
        // seed gives each case different content.
        for (const std::size_t size : {0, 1, 8191, 8192, 8193, 140'000, 1'000'000}) {
            SCOPED_TRACE(std::string(compression_text(method)) + " " + std::to_string(size));
            const Data content = sample_content(size, static_cast<std::uint32_t>(size));
            auto out = decode(method, compress(method, content));
            ASSERT_TRUE(out) << out.error().message();
            EXPECT_EQ(*out, content);
        }
    }
}

TEST(EntryDecoder, DamagedStreamsFailWithTheCodecsTexts) {
    const Data content = sample_content(50'000);
    const Data zstd = compress(Compression::Zstd, content);
    const Data xz = compress(Compression::Xz, content);
    // cut keeps only the first keep bytes, and flip XORs 0x40 into the single byte at position at.
    auto cut = [](Data d, std::size_t keep) {
        d.resize(keep);
        return d;
    };
    auto flip = [](Data d, std::size_t at) {
        d[at] ^= 0x40;
        return d;
    };
    struct Case {
        const char* name;
        Compression method;
        Data stream;
        IoErrorKind kind;
        std::string text;
    };
    // Every truncation, including an empty stream, must give UnexpectedEof with the codec's text.
    // Foreign bytes give Other for zstd but InvalidData for xz.
    const Case cases[] = {
        {"zstd cut in the middle", Compression::Zstd, cut(zstd, zstd.size() / 2), IoErrorKind::UnexpectedEof,
         "incomplete frame"},
        {"zstd cut before its last byte", Compression::Zstd, cut(zstd, zstd.size() - 1), IoErrorKind::UnexpectedEof,
         "incomplete frame"},
        {"zstd without any bytes", Compression::Zstd, {}, IoErrorKind::UnexpectedEof, "incomplete frame"},
        {"zstd given xz bytes", Compression::Zstd, xz, IoErrorKind::Other, "Unknown frame descriptor"},
        {"xz cut in the middle", Compression::Xz, cut(xz, xz.size() / 2), IoErrorKind::UnexpectedEof, "premature eof"},
        {"xz cut before its last byte", Compression::Xz, cut(xz, xz.size() - 1), IoErrorKind::UnexpectedEof,
         "premature eof"},
        {"xz without any bytes", Compression::Xz, {}, IoErrorKind::UnexpectedEof, "premature eof"},
        {"xz with a flipped data byte", Compression::Xz, flip(xz, xz.size() / 2), IoErrorKind::InvalidData,
         "lzma data error"},
        {"xz with a flipped header byte", Compression::Xz, flip(xz, 8), IoErrorKind::InvalidData, "lzma data error"},
        {"xz given zstd bytes", Compression::Xz, zstd, IoErrorKind::InvalidData, "stream/file format not recognized"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = decode(c.method, c.stream);
        ASSERT_FALSE(out);
        // The whole Error is compared, so both the kind and the exact text must match.
        EXPECT_EQ(out.error(), Error(IoError::custom(c.kind, c.text)));
    }
}

TEST(EntryDecoder, ZstdContinuesAcrossFrames) {
    const Data a = sample_content(30'000, 1);
    const Data b = sample_content(200'000, 2);
    // An empty frame between two full ones adds no output; the result must be exactly a followed
    // by b.
    auto out = decode(Compression::Zstd, concat(concat(compress(Compression::Zstd, a), compress(Compression::Zstd, {})),
                                                compress(Compression::Zstd, b)));
    ASSERT_TRUE(out) << out.error().message();
    EXPECT_EQ(*out, concat(a, b));
}

TEST(EntryDecoder, XzStopsAtTheEndOfItsOneStream) {
    // Whatever follows the stream is never decoded: reads after its end give 0.
    const Data a = sample_content(30'000, 1);
    const Data b = sample_content(30'000, 2);
    // The tail is either a second valid xz stream or 100 bytes of 0xEE, and the output must be the
    // same in both cases.
    for (const Data& tail : {compress(Compression::Xz, b), Data(100, 0xEE)}) {
        MemoryReader stored(concat(compress(Compression::Xz, a), tail));
        auto decoder = open_entry_decoder(Compression::Xz, stored);
        ASSERT_TRUE(decoder);
        auto out = read_all(**decoder);
        ASSERT_TRUE(out) << out.error().message();
        EXPECT_EQ(*out, a);
        std::uint8_t byte;
        // A further one-byte read after the end must still return 0 instead of moving on into the
        // tail.
        EXPECT_EQ((*decoder)->read({&byte, 1}), 0u);
    }
}

TEST(EntryDecoder, ReadsStoredBytesThroughItsInputBuffer) {
    // zstd asks for libzstd's recommended input size, xz for 8192 bytes; an
    // interrupted read of the stored stream is simply repeated.
    const Data content = sample_content(400'000);
    // Each method is paired with the size it must ask for on every read of the stored stream.
    for (auto [method, request] : {std::pair{Compression::Zstd, std::size_t{131075}}, {Compression::Xz, 8192}}) {
        SCOPED_TRACE(compression_text(method));
        MemoryReader stored(compress(method, content));
        stored.interrupt_every_read = true;
        auto decoder = open_entry_decoder(method, stored);
        ASSERT_TRUE(decoder);
        auto out = read_all(**decoder);
        ASSERT_TRUE(out) << out.error().message();
        EXPECT_EQ(*out, content);
        ASSERT_FALSE(stored.requested.empty());
        // Every request, including the ones that were interrupted and repeated, must have exactly
        // the same size.
        EXPECT_EQ(stored.requested, std::vector<std::size_t>(stored.requested.size(), request));
    }
}

TEST(EntryDecoder, StoredStreamFailurePassesThroughUnchanged) {
    // The frame opener marks failed authentication on its error; the decoder
    // must hand that error on as it is.
    for (auto method : {Compression::Zstd, Compression::Xz}) {
        SCOPED_TRACE(compression_text(method));
        MemoryReader stored(compress(method, sample_content(300'000)));
        // The stored reader fails once 1000 bytes have been handed out, with an error that carries
        // the decryption-failure mark.
        stored.fail_at = std::pair{std::size_t{1000}, IoError::decryption_failed()};
        auto decoder = open_entry_decoder(method, stored);
        ASSERT_TRUE(decoder);
        auto out = read_all(**decoder);
        ASSERT_FALSE(out);
        // The error must still hold its IoError, with the mark intact, rather than being replaced
        // by codec text.
        ASSERT_NE(out.error().io_error(), nullptr);
        EXPECT_TRUE(out.error().io_error()->is_decryption_failure());
    }
}

TEST(EntryDecoder, ReusedDecoderStartsEveryStreamAfresh) {
    const Data a = sample_content(100'000, 3);
    const Data b = sample_content(20'000, 4);
    const Data zstd_a = compress(Compression::Zstd, a);
    const Data xz_a = compress(Compression::Xz, a);
    EntryDecoder decoder;
    // Each run restarts the shared decoder on a new local reader, and read_all finishes before
    // that reader goes out of scope.
    auto run = [&](Compression method, Data stream) {
        MemoryReader stored(std::move(stream));
        EXPECT_TRUE(decoder.start(method, stored));
        return read_all(decoder);
    };
    // Each failure stops a stream half-way, with input and state left inside.
    Data half_zstd = zstd_a;
    half_zstd.resize(zstd_a.size() / 2);
    Data half_xz = xz_a;
    half_xz.resize(xz_a.size() / 2);
    // Half a stream fails with data still buffered inside; the next complete stream of the same
    // method must still decode exactly.
    EXPECT_FALSE(run(Compression::Zstd, half_zstd));
    EXPECT_EQ(run(Compression::Zstd, compress(Compression::Zstd, b)), b);
    EXPECT_FALSE(run(Compression::Xz, half_xz));
    EXPECT_EQ(run(Compression::Xz, compress(Compression::Xz, b)), b);
    EXPECT_EQ(run(Compression::Zstd, zstd_a), a);
    EXPECT_EQ(run(Compression::Xz, xz_a), a);
    // After all the earlier runs, an empty zstd frame must decode to nothing at all.
    EXPECT_EQ(run(Compression::Zstd, compress(Compression::Zstd, {})), Data{});
}

}  // namespace
