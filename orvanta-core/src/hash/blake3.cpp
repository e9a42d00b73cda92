/*
 * Wraps the BLAKE3 C hasher in a movable class that keeps its state on the heap. The factory that
 * builds the hasher chooses plain, keyed or key-derivation mode. Data is fed with update and the
 * digest is read with finalize, which leaves the state unchanged so more data can follow. reset
 * returns the hasher to its starting state.
 */
#include "orvanta/core/hash/blake3.hpp"

#include <sodium.h>

#include <string>

extern "C" {
#include <blake3.h>
}

namespace orvanta::core {

struct Blake3Hasher::State {
    blake3_hasher hasher;
    ~State() { sodium_memzero(&hasher, sizeof hasher); }  // a keyed state holds key material
};

// A moved-from hasher holds no state and must not be used again.
Blake3Hasher::Blake3Hasher() : state_(std::make_unique<State>()) { blake3_hasher_init(&state_->hasher); }

Blake3Hasher Blake3Hasher::keyed(std::span<const std::uint8_t, 32> key) {
    Blake3Hasher h;
    blake3_hasher_init_keyed(&h.state_->hasher, key.data());
    return h;
}

// The context is passed with its length, so it needs no terminating nul.
Blake3Hasher Blake3Hasher::derive_key(std::string_view context) {
    Blake3Hasher h;
    blake3_hasher_init_derive_key_raw(&h.state_->hasher, context.data(), context.size());
    return h;
}

Blake3Hasher::Blake3Hasher(Blake3Hasher&&) noexcept = default;
Blake3Hasher& Blake3Hasher::operator=(Blake3Hasher&&) noexcept = default;
Blake3Hasher::~Blake3Hasher() = default;

void Blake3Hasher::update(std::span<const std::uint8_t> data) {
    blake3_hasher_update(&state_->hasher, data.data(), data.size());
}

Digest Blake3Hasher::finalize() const {
    Digest out{};
    blake3_hasher_finalize(&state_->hasher, out.data(), out.size());
    return out;
}

// A keyed or key-derivation hasher keeps its key across a reset.
void Blake3Hasher::reset() { blake3_hasher_reset(&state_->hasher); }

Digest blake3(std::span<const std::uint8_t> data) {
    Blake3Hasher h;
    h.update(data);
    return h.finalize();
}

}  // namespace orvanta::core
