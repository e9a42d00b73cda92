#pragma once
// What the frame sealer and opener share: the nonce layout and the one-time
// library start-up.

#include <sodium.h>

#include <array>
#include <cstdint>

#include "orvanta/core/format/manifest.hpp"

namespace orvanta::core::frame_cipher {

using Nonce = std::array<std::uint8_t, crypto_aead_xchacha20poly1305_ietf_NPUBBYTES>;
static_assert(sizeof(Nonce) == 24);

// The entry's prefix, then the frame index as u64 little-endian.
[[nodiscard]] inline Nonce nonce(const NoncePrefix& prefix, std::uint64_t index) {
    Nonce out{};
    for (std::size_t i = 0; i < prefix.size(); ++i) out[i] = prefix[i];
    for (std::size_t i = 0; i < 8; ++i) out[prefix.size() + i] = static_cast<std::uint8_t>(index >> (8 * i));
    return out;
}

// Lets libsodium pick its fastest implementations; safe to call repeatedly and
// from any thread. The cipher works (more slowly) even if start-up failed.
inline void prepare_library() { static const int ready = sodium_init(); (void)ready; }

}  // namespace orvanta::core::frame_cipher
