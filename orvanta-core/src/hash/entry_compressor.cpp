#include "orvanta/core/hash/entry_compressor.hpp"

#include <lzma.h>
#include <zstd.h>

#include "codec_errors.hpp"
#include "orvanta/core/hash/hashing_source.hpp"

namespace orvanta::core {

namespace {

using platform::ByteWriter;
using platform::IoError;
using platform::IoErrorKind;
using platform::IoResult;

constexpr std::size_t source_chunk = 8192;
// Source reads land one after another in this window, so the hashing source
// can hash up to a whole window in one update; the codec has taken every byte
// of a read before the next one, so the window is free to wrap.
constexpr std::size_t source_window = 8 * source_chunk;
constexpr std::size_t staging_capacity = 32768;
constexpr std::int32_t default_zstd_level = 3;
constexpr std::uint32_t default_xz_preset = 6;
constexpr std::uint32_t largest_xz_preset = 9;

// Codec output waiting for the destination. The codec only ever writes into
// an empty buffer, so whatever it produced reaches the destination in order
// before more input is compressed.
struct Staging {
    std::unique_ptr<std::uint8_t[]> data = std::make_unique_for_overwrite<std::uint8_t[]>(staging_capacity);
    std::size_t start = 0;
    std::size_t end = 0;

    [[nodiscard]] IoResult<void> drain(ByteWriter& destination) {
        while (start < end) {
            auto n = destination.write({data.get() + start, end - start});
            if (!n) {
                if (n.error().kind() == IoErrorKind::Interrupted) continue;
                return std::unexpected(n.error());
            }
            if (*n == 0) {
                return std::unexpected(IoError::custom(IoErrorKind::WriteZero, "writer will not accept any more data"));
            }
            start += *n;
        }
        start = end = 0;
        return {};
    }
};

}  // namespace

struct EntryCompressor::State {
    ZSTD_CCtx* zstd = nullptr;  // created at the first zstd entry
    lzma_stream xz = LZMA_STREAM_INIT;
    Staging staging;
    std::unique_ptr<std::uint8_t[]> window = std::make_unique_for_overwrite<std::uint8_t[]>(source_window);
    std::optional<HashingSource> source;

    ~State() {
        ZSTD_freeCCtx(zstd);
        lzma_end(&xz);
    }

    // zstd: only the level and an empty dictionary; every other parameter keeps
    // libzstd's default (no checksum flag, no pledged size, no workers).
    [[nodiscard]] Result<void> set_up_zstd(std::int32_t level) {
        if (!zstd) {
            zstd = ZSTD_createCCtx();
            if (!zstd) return std::unexpected(codec::zstd_out_of_memory());
        }
        for (const std::size_t r : {ZSTD_CCtx_reset(zstd, ZSTD_reset_session_and_parameters),
                                    ZSTD_CCtx_setParameter(zstd, ZSTD_c_compressionLevel, level),
                                    ZSTD_CCtx_loadDictionary(zstd, nullptr, 0)}) {
            if (ZSTD_isError(r)) return std::unexpected(codec::zstd_error(r));
        }
        return {};
    }

    // xz: the single-threaded easy encoder with a CRC64 check. Re-initialising
    // the same lzma_stream reuses liblzma's allocations but none of its state.
    [[nodiscard]] Result<void> set_up_xz(std::uint32_t preset) {
        const lzma_ret r = lzma_easy_encoder(&xz, preset, LZMA_CHECK_CRC64);
        if (r != LZMA_OK) return std::unexpected(codec::lzma_error(r));
        return {};
    }

    [[nodiscard]] IoResult<void> push_zstd(platform::Bytes input, ByteWriter& destination) {
        ZSTD_inBuffer in{input.data(), input.size(), 0};
        while (in.pos < in.size) {
            if (auto d = staging.drain(destination); !d) return d;
            ZSTD_outBuffer out{staging.data.get(), staging_capacity, 0};
            const std::size_t r = ZSTD_compressStream2(zstd, &out, &in, ZSTD_e_continue);
            if (ZSTD_isError(r)) return std::unexpected(codec::zstd_error(r));
            staging.end = out.pos;
        }
        return {};
    }

    [[nodiscard]] IoResult<void> finish_zstd(ByteWriter& destination) {
        for (;;) {
            if (auto d = staging.drain(destination); !d) return d;
            ZSTD_inBuffer in{nullptr, 0, 0};
            ZSTD_outBuffer out{staging.data.get(), staging_capacity, 0};
            const std::size_t remaining = ZSTD_compressStream2(zstd, &out, &in, ZSTD_e_end);
            if (ZSTD_isError(remaining)) return std::unexpected(codec::zstd_error(remaining));
            staging.end = out.pos;
            if (remaining == 0) return staging.drain(destination);
        }
    }

    // One pass of lzma_code into the empty staging buffer; returns the result.
    [[nodiscard]] IoResult<lzma_ret> code_xz(lzma_action action) {
        xz.next_out = staging.data.get();
        xz.avail_out = staging_capacity;
        const lzma_ret r = lzma_code(&xz, action);
        staging.end = staging_capacity - xz.avail_out;
        if (r != LZMA_OK && r != LZMA_STREAM_END) return std::unexpected(codec::lzma_error(r));
        return r;
    }

    [[nodiscard]] IoResult<void> push_xz(platform::Bytes input, ByteWriter& destination) {
        xz.next_in = input.data();
        xz.avail_in = input.size();
        while (xz.avail_in > 0) {
            if (auto d = staging.drain(destination); !d) return d;
            if (auto r = code_xz(LZMA_RUN); !r) return std::unexpected(r.error());
        }
        return {};
    }

    [[nodiscard]] IoResult<void> push(Compression compression, platform::Bytes input, ByteWriter& destination) {
        return compression == Compression::Zstd ? push_zstd(input, destination) : push_xz(input, destination);
    }

    [[nodiscard]] IoResult<void> finish(Compression compression, ByteWriter& destination) {
        return compression == Compression::Zstd ? finish_zstd(destination) : finish_xz(destination);
    }

    // Pushes every piece next_piece() gives (an IoResult<Bytes>, empty at the
    // end) into the codec, then finishes the stream.
    template <class NextPiece>
    [[nodiscard]] Result<void> compress_pieces(Compression compression, NextPiece next_piece, ByteWriter& destination) {
        staging.start = staging.end = 0;  // a failed earlier entry may have left output behind
        for (;;) {
            auto input = next_piece();
            if (!input) return std::unexpected(input.error());
            if (input->empty()) break;
            if (auto pushed = push(compression, *input, destination); !pushed) return std::unexpected(pushed.error());
        }
        if (auto finished = finish(compression, destination); !finished) return std::unexpected(finished.error());
        return {};
    }

    [[nodiscard]] IoResult<void> finish_xz(ByteWriter& destination) {
        xz.next_in = nullptr;
        xz.avail_in = 0;
        for (;;) {
            if (auto d = staging.drain(destination); !d) return d;
            auto r = code_xz(LZMA_FINISH);
            if (!r) return std::unexpected(r.error());
            if (*r == LZMA_STREAM_END) return staging.drain(destination);
        }
    }
};

EntryCompressor::EntryCompressor() : state_(std::make_unique<State>()) {}
EntryCompressor::~EntryCompressor() = default;

Result<void> EntryCompressor::set_up(Compression compression, std::optional<std::int32_t> level) {
    State& s = *state_;
    // The level is judged here, before the source is touched, so a bad level
    // never leaves a partial stream behind.
    if (compression == Compression::Zstd) return s.set_up_zstd(level.value_or(default_zstd_level));
    const auto preset = level ? static_cast<std::uint32_t>(*level) : default_xz_preset;
    if (preset > largest_xz_preset) return std::unexpected(Error::invalid_compression_level("xz", *level));
    return s.set_up_xz(preset);
}

Result<CompressedEntry> EntryCompressor::compress(Compression compression, std::optional<std::int32_t> level,
                                                  platform::ByteReader& source, ByteWriter& destination) {
    if (auto r = set_up(compression, level); !r) return std::unexpected(r.error());
    State& s = *state_;
    if (s.source) {
        s.source->restart(source);
    } else {
        s.source.emplace(source);
    }
    HashingSource& hashing = *s.source;
    // Reads land one after another in the window, so the hashing source can
    // hash them in large updates.
    std::size_t at = 0;
    auto next_piece = [&]() -> IoResult<platform::Bytes> {
        if (at + source_chunk > source_window) at = 0;
        auto n = platform::read_some(hashing, {s.window.get() + at, source_chunk});
        if (!n) return std::unexpected(n.error());
        const platform::Bytes piece{s.window.get() + at, *n};
        at += *n;
        return piece;
    };
    if (auto r = s.compress_pieces(compression, next_piece, destination); !r) return std::unexpected(r.error());
    return CompressedEntry{hashing.count(), hashing.digest()};
}

Result<CompressedEntry> EntryCompressor::compress(Compression compression, std::optional<std::int32_t> level,
                                                  HashedSource& source, ByteWriter& destination) {
    if (auto r = set_up(compression, level); !r) return std::unexpected(r.error());
    // The same pieces as from a plain source, taken where they lie.
    auto next_piece = [&] { return source.read_in_place(source_chunk); };
    if (auto r = state_->compress_pieces(compression, next_piece, destination); !r) return std::unexpected(r.error());
    return CompressedEntry{source.count(), source.digest()};
}

Result<CompressedEntry> compress_entry(Compression compression, std::optional<std::int32_t> level,
                                       platform::ByteReader& source, ByteWriter& destination) {
    EntryCompressor compressor;
    return compressor.compress(compression, level, source, destination);
}

}  // namespace orvanta::core
