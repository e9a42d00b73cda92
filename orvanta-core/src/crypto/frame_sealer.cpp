/*
 * Buffers written bytes into plaintext frames of kFramePlaintextSize and seals each full one under
 * the entry's nonce prefix, frame index and associated data. Each frame is written to the sink as
 * a length field, then the ciphertext with its tag, in the layout the opener reads. Only the last
 * frame, sealed by finish, may be shorter. A failure is remembered and returned by every later
 * write or finish until restart.
 */
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "orvanta/core/crypto/frames.hpp"

namespace orvanta::core {

using platform::IoError;
using platform::IoErrorKind;

FrameSealer::FrameSealer(platform::ByteWriter& sink, const SecretKey& archive_key, const NoncePrefix& nonce_prefix,
                         std::vector<std::uint8_t> associated_data)
    : sink_(sink),
      binding_(archive_key, nonce_prefix, std::move(associated_data)),
      plaintext_(kFramePlaintextSize),
      sealed_(kFramePlaintextSize + kFrameTagSize) {}

// On success all of data is reported as taken. A failed seal returns its error even though earlier
// frames from data may already be in the sink.
platform::IoResult<std::size_t> FrameSealer::write(platform::Bytes data) {
    if (failure_) return std::unexpected(*failure_);
    std::size_t taken = 0;
    while (taken < data.size()) {
        // E.g. with 10 bytes free and 25 given, 10 fill the frame and seal it, and the other 15
        // start the next one.
        const std::size_t n = std::min(data.size() - taken, kFramePlaintextSize - buffered_);
        std::memcpy(plaintext_.data() + buffered_, data.data() + taken, n);
        buffered_ += n;
        taken += n;
        if (buffered_ == kFramePlaintextSize) {
            if (auto sealed = seal_frame(); !sealed) return std::unexpected(sealed.error());
        }
    }
    return data.size();
}

platform::IoResult<void> FrameSealer::finish() {
    if (failure_) return std::unexpected(*failure_);
    // An entry ending on a frame boundary, or empty, gets no zero-length frame, which the opener
    // would refuse; it ends cleanly there instead.
    if (buffered_ == 0) return {};
    return seal_frame();
}

// Keeps the sink and the derived data key, drops anything still buffered, and numbers frames from
// 0 again.
void FrameSealer::restart(const NoncePrefix& nonce_prefix, std::vector<std::uint8_t> associated_data) {
    binding_.nonce_prefix = nonce_prefix;
    binding_.associated_data = std::move(associated_data);
    binding_.next_index = 0;
    buffered_ = 0;
    failure_.reset();
}

platform::IoResult<void> FrameSealer::seal_frame() {
    const auto fail = [this](IoError error) -> platform::IoResult<void> {
        failure_ = error;
        return std::unexpected(std::move(error));
    };

    const auto nonce = binding_.nonce();
    unsigned long long sealed_length = 0;
    if (crypto_aead_xchacha20poly1305_ietf_encrypt(sealed_.data(), &sealed_length, plaintext_.data(), buffered_,
                                                   binding_.associated_data.data(), binding_.associated_data.size(),
                                                   nullptr, nonce.data(), binding_.data_key.bytes().data()) != 0) {
        return fail(IoError::custom(IoErrorKind::Other, "failed to encrypt archive data"));
    }

    // Written little-endian, the layout the opener decodes.
    const auto length = static_cast<std::uint32_t>(buffered_);
    const std::uint8_t length_field[kFrameLengthFieldSize] = {
        static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    if (auto written = platform::write_all(sink_, length_field); !written) return fail(written.error());
    if (auto written = platform::write_all(sink_, platform::Bytes(sealed_.data(), sealed_length)); !written) {
        return fail(written.error());
    }

    // Cleared only after both writes succeed; on failure failure_ blocks further use instead.
    buffered_ = 0;
    // A nonce must never repeat under one key, so the index may not wrap.
    if (binding_.next_index == std::numeric_limits<std::uint64_t>::max()) {
        // The frame at the last index has already been written; this stops any later frame from
        // reusing that nonce.
        return fail(IoError::custom(IoErrorKind::InvalidData, "too many encryption frames"));
    }
    ++binding_.next_index;
    return {};
}

}  // namespace orvanta::core
