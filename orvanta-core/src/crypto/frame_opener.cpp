/*
 * Reads an encrypted entry as a run of frames and hands out the decrypted bytes. Each frame is a
 * 4-byte little-endian plaintext length, then that many bytes sealed with XChaCha20-Poly1305 plus
 * the tag. Frames are numbered from 0 within the entry. The nonce is built from the prefix and
 * that index, and each frame is checked against the entry's associated data. A frame that is
 * dropped, reordered or carried over from another entry therefore fails to open. restart reuses
 * the derived key and both buffers for another entry. Once a failure is recorded, every later read
 * returns it.
 */
#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "orvanta/core/crypto/frames.hpp"

namespace orvanta::core {

using platform::IoError;
using platform::IoErrorKind;

FrameOpener::FrameOpener(platform::ByteReader& source, const SecretKey& archive_key, const NoncePrefix& nonce_prefix,
                         std::vector<std::uint8_t> associated_data)
    : source_(&source),
      binding_(archive_key, nonce_prefix, std::move(associated_data)),
      sealed_(kFramePlaintextSize + kFrameTagSize),
      plaintext_(kFramePlaintextSize) {}

// Returns 0 only for an empty buffer or at a clean end.
platform::IoResult<std::size_t> FrameOpener::read(platform::MutableBytes buf) {
    if (failure_) return std::unexpected(*failure_);
    if (buf.empty()) return 0;
    // This also holds before the first read, when both are 0, so the first frame is loaded here.
    if (position_ == frame_size_) {
        if (ended_) return 0;
        auto loaded = load_frame();
        if (!loaded) {
            failure_ = loaded.error();
            return std::unexpected(loaded.error());
        }
        // The source ended exactly on a frame boundary; later reads return 0 without touching it.
        if (!*loaded) {
            ended_ = true;
            return 0;
        }
    }
    // Never past the current frame: the caller gets one frame's bytes per call.
    const std::size_t n = std::min(buf.size(), frame_size_ - position_);
    std::memcpy(buf.data(), plaintext_.data() + position_, n);
    position_ += n;
    return n;
}

void FrameOpener::restart(platform::ByteReader& source, const NoncePrefix& nonce_prefix,
                          std::vector<std::uint8_t> associated_data) {
    source_ = &source;
    binding_.nonce_prefix = nonce_prefix;
    binding_.associated_data = std::move(associated_data);
    binding_.next_index = 0;
    frame_size_ = 0;
    position_ = 0;
    ended_ = false;
    failure_.reset();
}

// True means a frame is in plaintext_. False means the source held no byte at a frame boundary. A
// length field or body cut short fails inside read_exact.
platform::IoResult<bool> FrameOpener::load_frame() {
    std::uint8_t length_field[kFrameLengthFieldSize] = {};
    // One byte first: only "no byte at all" is a clean end; anything after it
    // must be a whole frame.
    auto first = platform::read_some(*source_, platform::MutableBytes(length_field, 1));
    if (!first) return std::unexpected(first.error());
    if (*first == 0) return false;
    if (auto rest = platform::read_exact(*source_, platform::MutableBytes(length_field + 1, 3)); !rest) {
        return std::unexpected(rest.error());
    }
    // Little-endian: the bytes 00 01 00 00 give a length of 256.
    const std::uint32_t length = std::uint32_t{length_field[0]} | std::uint32_t{length_field[1]} << 8 |
                                 std::uint32_t{length_field[2]} << 16 | std::uint32_t{length_field[3]} << 24;
    // Checked before the body is read, so a damaged length never makes us
    // read (or allocate) beyond one frame.
    if (length == 0 || length > kFramePlaintextSize) {
        return std::unexpected(IoError::custom(IoErrorKind::InvalidData, "invalid encrypted archive frame length"));
    }
    // The index forms the nonce and must not wrap, so the last value is refused before the body is
    // read.
    if (binding_.next_index == std::numeric_limits<std::uint64_t>::max()) {
        return std::unexpected(IoError::custom(IoErrorKind::InvalidData, "too many encrypted frames"));
    }

    // The plaintext length plus the tag, which fits in sealed_ because the length was capped
    // above.
    const std::size_t sealed_length = length + kFrameTagSize;
    if (auto body = platform::read_exact(*source_, platform::MutableBytes(sealed_.data(), sealed_length)); !body) {
        return std::unexpected(body.error());
    }

    const auto nonce = binding_.nonce();
    unsigned long long plaintext_length = 0;
    if (crypto_aead_xchacha20poly1305_ietf_decrypt(plaintext_.data(), &plaintext_length, nullptr, sealed_.data(),
                                                   sealed_length, binding_.associated_data.data(),
                                                   binding_.associated_data.size(), nonce.data(),
                                                   binding_.data_key.bytes().data()) != 0) {
        // A wrong key, changed bytes, the wrong index or different associated data all fail here,
        // and none of the frame reaches the caller.
        return std::unexpected(IoError::decryption_failed());
    }
    frame_size_ = static_cast<std::size_t>(plaintext_length);
    position_ = 0;
    // The index advances only after a frame opens, so the next frame must carry the next number.
    ++binding_.next_index;
    return true;
}

}  // namespace orvanta::core
