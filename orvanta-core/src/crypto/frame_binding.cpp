#include <sodium.h>

#include <algorithm>

#include "orvanta/core/crypto/frames.hpp"
#include "orvanta/core/crypto/key_derivation.hpp"

namespace orvanta::core {

FrameBinding::FrameBinding(const SecretKey& archive_key, const NoncePrefix& prefix, std::vector<std::uint8_t> ad)
    : data_key(derive_data_key(archive_key)), nonce_prefix(prefix), associated_data(std::move(ad)) {
    // Lets libsodium pick its fastest implementations; safe to repeat and from
    // any thread. The cipher works (more slowly) even if this start-up failed.
    static const int ready = sodium_init();
    (void)ready;
}

std::array<std::uint8_t, 24> FrameBinding::nonce() const {
    static_assert(crypto_aead_xchacha20poly1305_ietf_NPUBBYTES == 24);
    std::array<std::uint8_t, 24> out{};
    std::copy(nonce_prefix.begin(), nonce_prefix.end(), out.begin());
    for (std::size_t i = 0; i < 8; ++i) out[nonce_prefix.size() + i] = static_cast<std::uint8_t>(next_index >> (8 * i));
    return out;
}

}  // namespace orvanta::core
