#pragma once
// BLAKE3 in its three modes (plain hash, keyed hash, derive_key), 32-byte output.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace orvanta::core {

using Digest = std::array<std::uint8_t, 32>;

class Blake3Hasher {
public:
    Blake3Hasher();  // plain hash mode
    [[nodiscard]] static Blake3Hasher keyed(std::span<const std::uint8_t, 32> key);
    // derive_key mode: the context string is hashed first, the key material is then fed with update().
    [[nodiscard]] static Blake3Hasher derive_key(std::string_view context);

    Blake3Hasher(Blake3Hasher&&) noexcept;
    Blake3Hasher& operator=(Blake3Hasher&&) noexcept;
    ~Blake3Hasher();

    void update(std::span<const std::uint8_t> data);
    [[nodiscard]] Digest finalize() const;
    // Back to the state right after construction (same mode and key).
    void reset();

private:
    struct State;
    std::unique_ptr<State> state_;
};

[[nodiscard]] Digest blake3(std::span<const std::uint8_t> data);

}  // namespace orvanta::core
