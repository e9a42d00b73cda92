#include "win32.hpp"

#include <cstdio>
#include <vector>

#include "orvanta/platform/text.hpp"

namespace orvanta::platform {

namespace {

// One step through UTF-16: a code point, or an unpaired surrogate (flagged).
struct Unit {
    std::uint32_t value;
    bool unpaired;
    std::size_t length;
};

Unit next_unit(std::wstring_view s, std::size_t i) {
    const std::uint32_t u = static_cast<std::uint16_t>(s[i]);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size()) {
        const std::uint32_t low = static_cast<std::uint16_t>(s[i + 1]);
        // A pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, with length 2.
        if (low >= 0xDC00 && low <= 0xDFFF) return {0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00), false, 2};
    }
    // A high surrogate at the end, a high surrogate without a low one after it, and any lone low
    // surrogate all come back flagged, with length 1.
    return {u, u >= 0xD800 && u <= 0xDFFF, 1};
}

void append_hex_escape(std::string& out, std::uint32_t value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(value));
    out += buf;
}

}  // namespace

std::string display_text(const NativePath& path) { return win32::utf8_lossy_from_wide(path.native()); }

std::optional<std::string> to_utf8(const NativePath& path) {
    const std::wstring& s = path.native();
    for (std::size_t i = 0; i < s.size();) {
        const Unit u = next_unit(s, i);
        if (u.unpaired) return std::nullopt;
        i += u.length;
    }
    // No unpaired surrogate is left at this point, so the lossy conversion loses nothing.
    return win32::utf8_lossy_from_wide(s);
}

NativePath from_utf8(std::string_view utf8) { return NativePath(win32::wide_from_utf8(utf8)); }

std::string quoted_form(const NativePath& path) {
    const std::wstring& s = path.native();
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        const Unit u = next_unit(s, i);
        const std::wstring_view raw(s.data() + i, u.length);
        i += u.length;
        if (u.unpaired) {
            append_hex_escape(out, u.value);
            continue;
        }
        switch (u.value) {
            case '\\': out += "\\\\"; continue;
            case '"': out += "\\\""; continue;
            case '\t': out += "\\t"; continue;
            case '\r': out += "\\r"; continue;
            case '\n': out += "\\n"; continue;
            case 0: out += "\\0"; continue;
            default: break;
        }
        if (u.value < 0x20 || (u.value >= 0x7F && u.value < 0xA0)) {
            append_hex_escape(out, u.value);
            continue;
        }
        out += win32::utf8_lossy_from_wide(raw);
    }
    out += '"';
    return out;
}

}  // namespace orvanta::platform
