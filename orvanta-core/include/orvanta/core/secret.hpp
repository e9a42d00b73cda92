#pragma once
// Passwords and keys: byte buffers that are overwritten with zeros when dropped
// (with a wipe the compiler may not remove), never copied implicitly.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvanta::core {

// Overwrites memory in a way the optimiser may not treat as a dead store.
void secure_wipe(void* data, std::size_t size);

// A variable-length secret, such as a password's UTF-8 bytes.
class SecretBytes {
public:
    SecretBytes() = default;
    explicit SecretBytes(std::string_view text) : bytes_(text.begin(), text.end()) {}
    explicit SecretBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
    // Takes the text's bytes and wipes the source string.
    [[nodiscard]] static SecretBytes take(std::string& text) {
        SecretBytes s(text);
        secure_wipe(text.data(), text.size());
        text.clear();
        return s;
    }
    SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) { other.bytes_.clear(); }
    SecretBytes& operator=(SecretBytes&& other) noexcept {
        if (this != &other) {
            wipe();
            bytes_ = std::move(other.bytes_);
            other.bytes_.clear();
        }
        return *this;
    }
    SecretBytes(const SecretBytes&) = delete;
    SecretBytes& operator=(const SecretBytes&) = delete;
    ~SecretBytes() { wipe(); }

    [[nodiscard]] SecretBytes clone() const { return SecretBytes(std::span<const std::uint8_t>(bytes_)); }
    [[nodiscard]] std::span<const std::uint8_t> bytes() const { return bytes_; }
    [[nodiscard]] std::string_view view() const {
        return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
    }
    [[nodiscard]] std::size_t size() const { return bytes_.size(); }
    [[nodiscard]] bool empty() const { return bytes_.empty(); }

private:
    void wipe() {
        if (!bytes_.empty()) secure_wipe(bytes_.data(), bytes_.size());
        bytes_.clear();
    }
    std::vector<std::uint8_t> bytes_;
};

// A fixed 32-byte key.
class SecretKey {
public:
    SecretKey() = default;
    explicit SecretKey(std::span<const std::uint8_t, 32> bytes) { std::copy(bytes.begin(), bytes.end(), bytes_.begin()); }
    SecretKey(const SecretKey& other) = default;  // sealers and openers keep their own copy
    SecretKey& operator=(const SecretKey& other) = default;
    ~SecretKey() { secure_wipe(bytes_.data(), bytes_.size()); }

    [[nodiscard]] std::span<const std::uint8_t, 32> bytes() const { return bytes_; }
    [[nodiscard]] std::span<std::uint8_t, 32> mutable_bytes() { return bytes_; }

private:
    std::array<std::uint8_t, 32> bytes_{};
};

}  // namespace orvanta::core
