#pragma once
// Framed stream encryption of entry data: the stored bytes of an encrypted file
// entry are its compressed stream cut into 64 KiB frames, each sealed with
// XChaCha20-Poly1305 as [length: u32 LE][ciphertext][16-byte tag]. The nonce is
// the entry's 16-byte prefix followed by the frame index (u64 LE); the
// associated data binds every frame to the entry's path, size and compression.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "orvanta/core/format/manifest.hpp"
#include "orvanta/core/secret.hpp"
#include "orvanta/platform/stream.hpp"

namespace orvanta::core {

inline constexpr std::size_t kFramePlaintextSize = 65536;
inline constexpr std::size_t kFrameLengthFieldSize = 4;
inline constexpr std::size_t kFrameTagSize = 16;
// Stored bytes added to each frame's plaintext.
inline constexpr std::size_t kFrameOverhead = kFrameLengthFieldSize + kFrameTagSize;

// label, 0, path, 0, uncompressed_size in decimal, 0, "zstd" / "xz" / "none".
[[nodiscard]] std::vector<std::uint8_t> entry_associated_data(const ManifestEntry& entry);

// Stored size of a plaintext of n bytes: n plus 20 bytes per started frame.
[[nodiscard]] constexpr std::uint64_t sealed_size(std::uint64_t n) {
    return n + kFrameOverhead * ((n + kFramePlaintextSize - 1) / kFramePlaintextSize);
}

// What ties one entry's frames to that entry: the data key, the nonce prefix,
// the associated data and the index of the next frame. The sealer and the
// opener each hold their own; the key copy is wiped when it goes.
struct FrameBinding {
    FrameBinding(const SecretKey& archive_key, const NoncePrefix& prefix, std::vector<std::uint8_t> ad);

    // The prefix, then next_index as u64 little-endian.
    [[nodiscard]] std::array<std::uint8_t, 24> nonce() const;

    SecretKey data_key;
    NoncePrefix nonce_prefix;
    std::vector<std::uint8_t> associated_data;
    std::uint64_t next_index = 0;
};

// Writer between the compressor and the archive file. It buffers exactly one
// frame and seals only a full buffer or, in finish(), the remainder, so the
// frames never depend on how the input was split into writes.
// The sink must outlive the sealer. After any failure every later call fails
// with the same error.
class FrameSealer final : public platform::ByteWriter {
public:
    FrameSealer(platform::ByteWriter& sink, const SecretKey& archive_key, const NoncePrefix& nonce_prefix,
                std::vector<std::uint8_t> associated_data);
    FrameSealer(const FrameSealer&) = delete;
    FrameSealer& operator=(const FrameSealer&) = delete;

    // Takes all of data or fails; never a short count.
    [[nodiscard]] platform::IoResult<std::size_t> write(platform::Bytes data) override;
    // Seals the buffered remainder as the last frame; nothing when it is empty.
    [[nodiscard]] platform::IoResult<void> finish();

    // Begins another entry on the same sink under the same archive key: its
    // own nonce prefix and associated data, frame index 0, nothing buffered
    // and no failure. The frame buffers and the derived data key are kept, so
    // a writer with many small entries allocates them once.
    void restart(const NoncePrefix& nonce_prefix, std::vector<std::uint8_t> associated_data);

private:
    platform::IoResult<void> seal_frame();

    platform::ByteWriter& sink_;
    FrameBinding binding_;
    std::vector<std::uint8_t> plaintext_;  // capacity of one frame, filled up to buffered_
    std::size_t buffered_ = 0;
    std::vector<std::uint8_t> sealed_;  // ciphertext and tag of the frame being written
    std::optional<platform::IoError> failure_;
};

// Reader between the entry's stored bytes and the decompressor. It delivers
// only authenticated plaintext, never bytes of two frames in one read, and
// ends cleanly only at a frame boundary.
// The source must outlive the opener. After any failure every later read
// fails with the same error.
class FrameOpener final : public platform::ByteReader {
public:
    FrameOpener(platform::ByteReader& source, const SecretKey& archive_key, const NoncePrefix& nonce_prefix,
                std::vector<std::uint8_t> associated_data);
    FrameOpener(const FrameOpener&) = delete;
    FrameOpener& operator=(const FrameOpener&) = delete;

    [[nodiscard]] platform::IoResult<std::size_t> read(platform::MutableBytes buf) override;

    // Begins another entry's stored bytes under the same archive key, keeping
    // the frame buffers and the derived data key: frame index 0, no frame
    // loaded, not ended and no failure.
    void restart(platform::ByteReader& source, const NoncePrefix& nonce_prefix,
                 std::vector<std::uint8_t> associated_data);

private:
    // Loads the next frame; false at the clean end.
    platform::IoResult<bool> load_frame();

    platform::ByteReader* source_;
    FrameBinding binding_;
    std::vector<std::uint8_t> sealed_;     // ciphertext and tag as read
    std::vector<std::uint8_t> plaintext_;  // the current frame's plaintext
    std::size_t frame_size_ = 0;
    std::size_t position_ = 0;
    bool ended_ = false;
    std::optional<platform::IoError> failure_;
};

}  // namespace orvanta::core
