/*
 * Converts text between UTF-16 wide strings and UTF-8. Wide input is walked by
 * for_each_code_point, which pairs surrogates and flags each unpaired one. The lossy conversions
 * put U+FFFD in its place, and the strict conversion refuses the text instead. UTF-8 input is read
 * by decode_utf8 one sequence at a time, each ill-formed subpart becomes one U+FFFD, and the
 * result is re-encoded with append_utf16.
 */
#include "orvanta/com/text.hpp"

#include <cstdint>

namespace orvanta::com {

namespace {

constexpr char32_t replacement_character = 0xFFFD;

bool is_high_surrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Calls emit(code point, well_formed) for each code point of the UTF-16 text; an
// unpaired surrogate comes as itself with well_formed false.
template <class Emit>
void for_each_code_point(WideStringView text, Emit emit) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The cast through uint16_t keeps each unit within 0 to 0xFFFF whatever the signedness of
        // WCHAR.
        const char32_t unit = static_cast<std::uint16_t>(text[i]);
        // A high surrogate in the last place has no partner and is passed on as unpaired.
        if (is_high_surrogate(unit) && i + 1 < text.size()) {
            const char32_t next = static_cast<std::uint16_t>(text[i + 1]);
            if (is_low_surrogate(next)) {
                // For D83D DE00 this gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
                emit(0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00), true);
                ++i;
                continue;
            }
        }
        emit(unit, !is_high_surrogate(unit) && !is_low_surrogate(unit));
    }
}

// Takes a code point up to 0x10FFFF; for example, 0xE9 becomes C3 A9.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

void append_utf16(WideString& out, char32_t cp) {
    if (cp < 0x10000) {
        out.push_back(static_cast<WCHAR>(cp));
    } else {
        // For 0x1F600 the offset is 0xF600: 0xF600 >> 10 = 0x3D and 0xF600 & 0x3FF = 0x200, so the
        // result is D83D DE00.
        out.push_back(static_cast<WCHAR>(0xD800 + ((cp - 0x10000) >> 10)));
        out.push_back(static_cast<WCHAR>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
    }
}

// Decodes one UTF-8 sequence at bytes[i]. Returns the code point and its length,
// or U+FFFD with the length of the maximal ill-formed subpart (at least 1).
std::pair<char32_t, std::size_t> decode_utf8(std::string_view bytes, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
    const std::uint8_t lead = byte(i);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t cp = 0;
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    // Leads C0 and C1 could only start overlong forms, F5 and up would pass 0x10FFFF, and 80 to BF
    // are stray continuations, so each of these takes one byte as U+FFFD.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        cp = lead & 0x0F;
        // E0 needs a second byte of at least A0 so that the form is not overlong.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;  // no encoded surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        cp = lead & 0x07;
        // F0 likewise needs at least 90, and F4 is capped at 8F to stay within 0x10FFFF.
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return {replacement_character, 1};
    }
    for (std::size_t k = 1; k < length; ++k) {
        // A sequence cut off by the end of the text, such as E2 82, becomes one U+FFFD covering
        // the bytes present.
        if (i + k >= bytes.size()) return {replacement_character, k};
        const std::uint8_t next = byte(i + k);
        // Only the second byte has a narrowed range; later ones are plain continuations.
        const std::uint8_t lo = k == 1 ? low : 0x80;
        const std::uint8_t hi = k == 1 ? high : 0xBF;
        // The offending byte is not consumed: E2 41 gives U+FFFD of length 1, and then 41 is read
        // afresh as 'A'.
        if (next < lo || next > hi) return {replacement_character, k};
        cp = (cp << 6) | (next & 0x3F);
    }
    return {cp, length};
}

}  // namespace

WideString to_wide(std::u16string_view units) { return WideString(units.begin(), units.end()); }

WideStringView wide_view(const WCHAR* zero_terminated) noexcept {
    // A null pointer gives an empty view.
    return zero_terminated == nullptr ? WideStringView{} : WideStringView{zero_terminated};
}

bool has_unpaired_surrogate(WideStringView text) noexcept {
    bool unpaired = false;
    // Scans the whole text without stopping at the first unpaired surrogate.
    for_each_code_point(text, [&](char32_t, bool well_formed) { unpaired = unpaired || !well_formed; });
    return unpaired;
}

WideString replace_unpaired_surrogates(WideStringView text) {
    WideString out;
    out.reserve(text.size());
    for_each_code_point(text, [&](char32_t cp, bool well_formed) {
        append_utf16(out, well_formed ? cp : replacement_character);
    });
    return out;
}

std::optional<std::string> to_utf8_strict(WideStringView text) {
    // Once no unpaired surrogate is found, the lossy conversion emits no replacement, so its
    // result is exact.
    if (has_unpaired_surrogate(text)) return std::nullopt;
    return to_utf8_lossy(text);
}

std::string to_utf8_lossy(WideStringView text) {
    std::string out;
    // Each UTF-16 unit yields at least one byte, so the text's size is a lower bound for the
    // output.
    out.reserve(text.size());
    for_each_code_point(text, [&](char32_t cp, bool well_formed) {
        append_utf8(out, well_formed ? cp : replacement_character);
    });
    return out;
}

WideString from_utf8_lossy(std::string_view bytes) {
    WideString out;
    // Every UTF-16 unit comes from at least one byte, so the byte count bounds the output's
    // length.
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const auto [cp, length] = decode_utf8(bytes, i);
        // The decoder rejects encoded surrogates and values past 0x10FFFF, so append_utf16 only
        // sees valid code points or U+FFFD.
        append_utf16(out, cp);
        i += length;
    }
    return out;
}

}  // namespace orvanta::com
