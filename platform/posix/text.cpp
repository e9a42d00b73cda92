/*
 * Turns native byte-string paths into text. display_text decodes loosely for showing, to_utf8
 * returns the bytes only when they form valid UTF-8, and from_utf8 copies UTF-8 straight into a
 * path. quoted_form builds a double-quoted, escaped form in which every byte stays visible.
 */
#include <cstdint>
#include <cstdio>

#include "orvanta/platform/text.hpp"

namespace orvanta::platform {

std::string display_text(const NativePath& path) { return utf8_lossy(path.native()); }

std::optional<std::string> to_utf8(const NativePath& path) {
    // check_utf8 gives a truthy result for malformed input, so one bad sequence makes the whole
    // path unconvertible.
    if (check_utf8(path.native())) return std::nullopt;
    return path.native();
}

NativePath from_utf8(std::string_view utf8) { return NativePath(std::string(utf8)); }

namespace {

void append_escaped_code_point(std::string& out, std::uint32_t cp, std::string_view raw) {
    switch (cp) {
        case '\\': out += "\\\\"; return;
        case '"': out += "\\\""; return;
        case '\t': out += "\\t"; return;
        case '\r': out += "\\r"; return;
        case '\n': out += "\\n"; return;
        case 0: out += "\\0"; return;
        default: break;
    }
    if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(cp));
        out += buf;
        return;
    }
    out.append(raw);
}

std::uint32_t decode(std::string_view seq) {
    const auto b0 = static_cast<std::uint8_t>(seq[0]);
    if (seq.size() == 1) return b0;
    // The lead byte keeps its low 7 - size bits. For C3 A9 the mask is 0x1F, giving 0x03, then
    // (0x03 << 6) | 0x29 = 0xE9.
    std::uint32_t cp = b0 & (0xFF >> (seq.size() + 1));
    for (std::size_t k = 1; k < seq.size(); ++k) cp = (cp << 6) | (static_cast<std::uint8_t>(seq[k]) & 0x3F);
    return cp;
}

}  // namespace

std::string quoted_form(const NativePath& path) {
    const std::string& s = path.native();
    std::string out = "\"";
    std::size_t i = 0;
    while (i < s.size()) {
        const std::string_view rest(s.data() + i, s.size() - i);
        // Length of the well-formed sequence at i, found by checking a short window.
        std::size_t len = 0;
        // The shortest valid prefix of up to four bytes is taken. If there is none, the byte at i
        // is written as \x with two hex digits (a lone 0xFF gives \xFF) and scanning moves on one
        // byte.
        for (std::size_t n = 1; n <= 4 && n <= rest.size(); ++n) {
            if (!check_utf8(rest.substr(0, n))) {
                len = n;
                break;
            }
        }
        if (len == 0) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02X", static_cast<unsigned>(static_cast<std::uint8_t>(s[i])));
            out += buf;
            ++i;
            continue;
        }
        append_escaped_code_point(out, decode(rest.substr(0, len)), rest.substr(0, len));
        i += len;
    }
    out += '"';
    return out;
}

}  // namespace orvanta::platform
