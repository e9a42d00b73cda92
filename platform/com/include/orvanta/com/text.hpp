#pragma once
// UTF-16 text as COM passes it (WCHAR units, possibly with unpaired surrogates)
// and its conversions. Independent of the operating system.

#include <optional>
#include <string>
#include <string_view>

#include "orvanta/com/com_api.hpp"

namespace orvanta::com {

using WideString = std::basic_string<WCHAR>;
using WideStringView = std::basic_string_view<WCHAR>;

// The same UTF-16 units as WCHAR text.
[[nodiscard]] WideString to_wide(std::u16string_view units);
// The text of a zero-terminated string; empty for null.
[[nodiscard]] WideStringView wide_view(const WCHAR* zero_terminated) noexcept;

// True when a high surrogate lacks its low one or a low surrogate stands alone.
[[nodiscard]] bool has_unpaired_surrogate(WideStringView text) noexcept;
// The text with each unpaired surrogate replaced by U+FFFD.
[[nodiscard]] WideString replace_unpaired_surrogates(WideStringView text);
// UTF-8 of well-formed UTF-16; nothing when the text has an unpaired surrogate.
[[nodiscard]] std::optional<std::string> to_utf8_strict(WideStringView text);
// UTF-8 with each unpaired surrogate replaced by U+FFFD.
[[nodiscard]] std::string to_utf8_lossy(WideStringView text);
// UTF-16 of UTF-8 bytes, each maximal ill-formed subpart replaced by U+FFFD.
[[nodiscard]] WideString from_utf8_lossy(std::string_view bytes);

}  // namespace orvanta::com
