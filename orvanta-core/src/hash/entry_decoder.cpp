#include "orvanta/core/hash/entry_decoder.hpp"

#include <lzma.h>
#include <zstd.h>

#include <cstdint>
#include <limits>

#include "codec_errors.hpp"

namespace orvanta::core {

namespace {

using platform::IoError;
using platform::IoErrorKind;
using platform::IoResult;
using platform::MutableBytes;

// The input size libzstd recommends for streaming decompression
// (ZSTD_DStreamInSize(): one block plus its header).
constexpr std::size_t zstd_input_capacity = 131075;
constexpr std::size_t xz_input_capacity = 8192;

// Stored bytes read ahead of the codec; allocated on first use only, since an
// archive usually holds one method and the other buffer would never be needed.
class InputBuffer {
public:
    explicit InputBuffer(std::size_t capacity) : capacity_(capacity) {}

    void clear() { pos_ = len_ = 0; }
    [[nodiscard]] const std::uint8_t* data() const { return data_.get() + pos_; }
    [[nodiscard]] std::size_t size() const { return len_ - pos_; }
    void consume(std::size_t n) { pos_ += n; }

    // Reads once into the emptied buffer; 0 means the stored stream has ended.
    [[nodiscard]] IoResult<std::size_t> refill(platform::ByteReader& stored) {
        if (!data_) data_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity_);
        clear();
        auto n = platform::read_some(stored, {data_.get(), capacity_});
        if (n) len_ = *n;
        return n;
    }

private:
    std::size_t capacity_;
    std::unique_ptr<std::uint8_t[]> data_;
    std::size_t pos_ = 0;
    std::size_t len_ = 0;
};

}  // namespace

struct EntryDecoder::State {
    enum class Phase : std::uint8_t { Idle, Zstd, Xz, Ended };

    Phase phase = Phase::Idle;
    platform::ByteReader* stored = nullptr;

    ZSTD_DCtx* zstd = nullptr;  // created at the first zstd entry
    InputBuffer zstd_input{zstd_input_capacity};
    bool frame_finished = false;

    lzma_stream xz = LZMA_STREAM_INIT;
    InputBuffer xz_input{xz_input_capacity};

    ~State() {
        ZSTD_freeDCtx(zstd);
        lzma_end(&xz);
    }

    [[nodiscard]] Result<void> start_zstd() {
        if (!zstd) {
            zstd = ZSTD_createDCtx();
            if (!zstd) return std::unexpected(codec::zstd_out_of_memory());
        }
        // Back to default limits with an empty dictionary, as a new context has.
        for (const std::size_t r : {ZSTD_DCtx_reset(zstd, ZSTD_reset_session_and_parameters),
                                    ZSTD_DCtx_loadDictionary(zstd, nullptr, 0)}) {
            if (ZSTD_isError(r)) return std::unexpected(codec::zstd_error(r));
        }
        zstd_input.clear();
        frame_finished = false;
        return {};
    }

    [[nodiscard]] Result<void> start_xz() {
        // No memory limit and no flags: one stream, its check verified.
        // Re-initialising the same lzma_stream reuses liblzma's allocations.
        const lzma_ret r = lzma_stream_decoder(&xz, std::numeric_limits<std::uint64_t>::max(), 0);
        if (r != LZMA_OK) return std::unexpected(codec::lzma_error(r));
        xz_input.clear();
        return {};
    }

    [[nodiscard]] IoResult<std::size_t> read_zstd(MutableBytes buf) {
        for (;;) {
            ZSTD_inBuffer in{zstd_input.data(), zstd_input.size(), 0};
            // A new frame begins only with new input; an empty call merely
            // flushes what libzstd still holds.
            if (frame_finished && in.size > 0) frame_finished = false;
            ZSTD_outBuffer out{buf.data(), buf.size(), 0};
            const std::size_t hint = ZSTD_decompressStream(zstd, &out, &in);
            if (ZSTD_isError(hint)) return std::unexpected(codec::zstd_error(hint));
            zstd_input.consume(in.pos);
            if (hint == 0) frame_finished = true;
            if (out.pos > 0) return out.pos;
            if (zstd_input.size() == 0) {
                auto n = zstd_input.refill(*stored);
                if (!n) return n;
                if (*n == 0) {
                    if (!frame_finished) {
                        return std::unexpected(IoError::custom(IoErrorKind::UnexpectedEof, "incomplete frame"));
                    }
                    phase = Phase::Ended;
                    return 0;
                }
            }
        }
    }

    [[nodiscard]] IoResult<std::size_t> read_xz(MutableBytes buf) {
        for (;;) {
            if (xz_input.size() == 0) {
                if (auto n = xz_input.refill(*stored); !n) return n;
            }
            const bool input_ended = xz_input.size() == 0;
            xz.next_in = xz_input.data();
            xz.avail_in = xz_input.size();
            xz.next_out = buf.data();
            xz.avail_out = buf.size();
            const lzma_ret r = lzma_code(&xz, input_ended ? LZMA_FINISH : LZMA_RUN);
            const std::size_t consumed = xz_input.size() - xz.avail_in;
            const std::size_t produced = buf.size() - xz.avail_out;
            xz_input.consume(consumed);

            if (r == LZMA_STREAM_END) {
                phase = Phase::Ended;
                return produced;
            }
            // LZMA_BUF_ERROR only says that this call could not move; the
            // checks below turn that into the right failure.
            if (r != LZMA_OK && r != LZMA_BUF_ERROR) return std::unexpected(codec::lzma_error(r));
            if (produced > 0) return produced;
            if (input_ended) return std::unexpected(IoError::custom(IoErrorKind::UnexpectedEof, "premature eof"));
            if (consumed == 0) return std::unexpected(IoError::custom(IoErrorKind::InvalidData, "corrupt xz stream"));
        }
    }
};

EntryDecoder::EntryDecoder() : state_(std::make_unique<State>()) {}
EntryDecoder::~EntryDecoder() = default;

Result<void> EntryDecoder::start(Compression compression, platform::ByteReader& stored) {
    State& s = *state_;
    s.phase = State::Phase::Idle;
    s.stored = &stored;
    auto started = compression == Compression::Zstd ? s.start_zstd() : s.start_xz();
    if (!started) return started;
    s.phase = compression == Compression::Zstd ? State::Phase::Zstd : State::Phase::Xz;
    return {};
}

IoResult<std::size_t> EntryDecoder::read(MutableBytes buf) {
    State& s = *state_;
    if (buf.empty()) return 0;
    switch (s.phase) {
        case State::Phase::Zstd: return s.read_zstd(buf);
        case State::Phase::Xz: return s.read_xz(buf);
        case State::Phase::Idle:
        case State::Phase::Ended: break;
    }
    return 0;
}

Result<std::unique_ptr<platform::ByteReader>> open_entry_decoder(Compression compression,
                                                                 platform::ByteReader& stored) {
    auto decoder = std::make_unique<EntryDecoder>();
    if (auto started = decoder->start(compression, stored); !started) return std::unexpected(started.error());
    return decoder;
}

}  // namespace orvanta::core
