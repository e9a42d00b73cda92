#pragma once
// Text forms of native paths and UTF-8 helpers.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace orvanta::platform {

using NativePath = std::filesystem::path;

// The path as Unicode text, each ill-formed part replaced by U+FFFD.
[[nodiscard]] std::string display_text(const NativePath& path);
// The quoted diagnostic form: "..." with \\, \", \t, \r, \n, \0 and \u{..}
// escapes; an ill-formed part shown as \xNN (posix) or \u{d800} (Windows).
[[nodiscard]] std::string quoted_form(const NativePath& path);
// The path as UTF-8 when it is valid Unicode.
[[nodiscard]] std::optional<std::string> to_utf8(const NativePath& path);
[[nodiscard]] NativePath from_utf8(std::string_view utf8);

// UTF-8 decoding, with the maximal-subpart rule for ill-formed sequences.
struct Utf8Error {
    std::size_t valid_up_to = 0;            // index where the bad sequence starts
    std::optional<std::size_t> error_len;   // 1..3; absent when the input ends inside a sequence
    // "invalid utf-8 sequence of {n} bytes from index {i}" or "incomplete utf-8 byte sequence from index {i}"
    [[nodiscard]] std::string message() const;
};
[[nodiscard]] std::optional<Utf8Error> check_utf8(std::string_view bytes);
// Replaces each maximal ill-formed subpart by U+FFFD.
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

}  // namespace orvanta::platform
