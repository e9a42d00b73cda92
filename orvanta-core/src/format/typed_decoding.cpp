/*
 * Turns items from the CBOR reader into checked integers, booleans, strings, variant indices and
 * fixed-length byte arrays, and builds the record-level error texts used when an item does not
 * fit. Each decoder takes a Head the caller has already read and returns either the value or an
 * error. Items of the wrong kind go through wrong_type, which asks describe to put what was found
 * into words. Errors built here carry no offset, while errors passed up from the reader keep
 * theirs. read_field_key turns a record key into a field index for the decode_record template.
 */
#include "typed_decoding.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace orvanta::core::cbor {

namespace {

// Every message made in this file goes through here, so its position is always std::nullopt.
CborError record_error(std::string text) { return CborError{std::move(text), std::nullopt}; }

std::string backquoted(std::string_view text) { return "`" + std::string(text) + "`"; }

// A CBOR negative integer stands for -1 - argument, so argument 4 is shown as "-5".
std::string negative_text(std::uint64_t argument) {
    // The value is -1 - argument, which for the largest argument is -2^64.
    if (argument == std::numeric_limits<std::uint64_t>::max()) return "-18446744073709551616";
    // argument + 1 cannot wrap here because the largest argument was handled above.
    return "-" + std::to_string(argument + 1);
}

// Text in double quotes with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
                    char buf[12];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(static_cast<unsigned char>(c)));
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    return out + "\"";
}

std::string float_text(double value) {
    // Fixed notation of a tiny value such as 5e-324 runs past 320 characters, and it still fits in
    // this buffer.
    char buf[400];
    // Plain digits for ordinary magnitudes, the exponent form for the rest.
    const bool plain = std::isfinite(value) && std::fabs(value) < 1e16;
    const auto result = plain ? std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed)
                              : std::to_chars(buf, buf + sizeof buf, value);
    std::string text(buf, result.ptr);
    // Only the fixed path gets the suffix. For example, 2.0 prints as "2" and becomes "2.0", 2.5
    // is left as it is, and 1e16 takes the other path and prints as "1e+16".
    if (plain && text.find('.') == std::string::npos) text += ".0";  // 1.0 rather than 1
    return text;
}

CborError invalid_integer_value(std::string number, std::string_view wanted) {
    // For example: invalid value: integer `300`, expected u8.
    return record_error("invalid value: integer `" + number + "`, expected " + std::string(wanted));
}

CborError invalid_length(std::uint64_t count, std::string_view wanted) {
    // For example: invalid length 31, expected an array of length 32.
    return record_error("invalid length " + std::to_string(count) + ", expected " + std::string(wanted));
}

}  // namespace

CborError invalid_type(std::string_view found, std::string_view wanted) {
    return record_error("invalid type: " + std::string(found) + ", expected " + std::string(wanted));
}

// For example: missing field `salt`. Duplicate fields use the same backquoting.
CborError missing_field(std::string_view name) { return record_error("missing field " + backquoted(name)); }

CborError duplicate_field(std::string_view name) { return record_error("duplicate field " + backquoted(name)); }

// Only a text is read through the reader, and a failed read is returned in place of a description.
// Byte arrays, arrays and maps are named by kind alone, without their contents.
CborResult<std::string> describe(Reader& reader, const Head& head) {
    switch (head.kind) {
        case ItemKind::Unsigned: return "integer `" + std::to_string(head.argument) + "`";
        case ItemKind::Negative: return "integer `" + negative_text(head.argument) + "`";
        case ItemKind::Bytes: return std::string("byte array");
        case ItemKind::Text: {
            auto text = reader.read_text(head);
            if (!text) return std::unexpected(text.error());
            return "string " + quoted(*text);
        }
        case ItemKind::Array: return std::string("array");
        case ItemKind::Map: return std::string("map");
        case ItemKind::False: return std::string("boolean `false`");
        case ItemKind::True: return std::string("boolean `true`");
        case ItemKind::Null: return std::string("null");
        case ItemKind::Undefined: return std::string("undefined");
        case ItemKind::Float: return "floating point `" + float_text(head.float_value) + "`";
    }
    // Reached only for a kind value outside the listed enumerators.
    return std::string("unknown item");
}

// Returns a plain CborError, so callers can wrap whichever error comes out in std::unexpected.
CborError wrong_type(Reader& reader, const Head& head, std::string_view wanted) {
    auto found = describe(reader, head);
    // A text that cannot even be read is reported as the syntax error it is.
    if (!found) return found.error();
    return invalid_type(*found, wanted);
}

// An empty span falls through to the last branch and gives just "one of ".
std::string expected_texts(std::span<const std::string_view> texts) {
    if (texts.size() == 1) return backquoted(texts[0]);
    if (texts.size() == 2) return backquoted(texts[0]) + " or " + backquoted(texts[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + backquoted(texts[i]);
    return out;
}

// A negative is always refused and shows its own value. For example, -5 gives invalid value:
// integer `-5`, expected u16. An unsigned above max is refused the same way.
CborResult<std::uint64_t> decode_unsigned(Reader& reader, const Head& head, std::uint64_t max,
                                          std::string_view type_name) {
    switch (head.kind) {
        case ItemKind::Unsigned:
            if (head.argument > max) return std::unexpected(invalid_integer_value(std::to_string(head.argument), type_name));
            return head.argument;
        case ItemKind::Negative:
            return std::unexpected(invalid_integer_value(negative_text(head.argument), type_name));
        default:
            return std::unexpected(wrong_type(reader, head, type_name));
    }
}

// Accepts every integer from -9223372036854775808 to 9223372036854775807. Anything outside that
// range is an invalid value, not a wrong type.
CborResult<std::int64_t> decode_i64(Reader& reader, const Head& head) {
    constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    switch (head.kind) {
        case ItemKind::Unsigned:
            if (head.argument > kMax) return std::unexpected(invalid_integer_value(std::to_string(head.argument), "i64"));
            return static_cast<std::int64_t>(head.argument);
        case ItemKind::Negative:
            // -1 - argument is at least INT64_MIN exactly when argument <= INT64_MAX.
            if (head.argument > kMax) return std::unexpected(invalid_integer_value(negative_text(head.argument), "i64"));
            // argument is at most INT64_MAX, so the cast keeps its value and the subtraction stays
            // in range. Argument 9223372036854775807 gives INT64_MIN.
            return -1 - static_cast<std::int64_t>(head.argument);
        default:
            return std::unexpected(wrong_type(reader, head, "i64"));
    }
}

CborResult<bool> decode_bool(Reader& reader, const Head& head) {
    if (head.kind == ItemKind::True) return true;
    if (head.kind == ItemKind::False) return false;
    return std::unexpected(wrong_type(reader, head, "a boolean"));
}

// Errors from reading the text's content pass through as they are.
CborResult<std::string> decode_string(Reader& reader, const Head& head) {
    if (head.kind != ItemKind::Text) return std::unexpected(wrong_type(reader, head, "a string"));
    return reader.read_text(head);
}

// The match is exact and case-sensitive. Among `a`, `b`, the text "b" gives 1. A non-text item
// reports all accepted texts as the expectation.
CborResult<std::size_t> decode_variant(Reader& reader, const Head& head, std::span<const std::string_view> texts) {
    if (head.kind != ItemKind::Text) return std::unexpected(wrong_type(reader, head, expected_texts(texts)));
    auto text = reader.read_text(head);
    if (!text) return std::unexpected(text.error());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (*text == texts[i]) return i;
    }
    return std::unexpected(
        record_error("unknown variant " + backquoted(*text) + ", expected " + expected_texts(texts)));
}

// A byte field is a CBOR array of small unsigned integers, so a CBOR byte string is refused as the
// wrong type.
CborResult<void> decode_byte_array(Reader& reader, const Head& head, std::span<std::uint8_t> out) {
    // Every fault inside a byte field names the field's form as the expectation.
    const std::string wanted = "an array of length " + std::to_string(out.size());
    if (head.kind != ItemKind::Array) return std::unexpected(wrong_type(reader, head, wanted));
    // A definite length is checked before any element is read. An indefinite array can only be
    // checked after its end, at the count below.
    if (!head.indefinite && head.argument != out.size()) return std::unexpected(invalid_length(head.argument, wanted));
    auto sequence = reader.open(head);
    if (!sequence) return std::unexpected(sequence.error());
    std::uint64_t count = 0;
    for (;; ++count) {
        auto more = reader.next(*sequence);
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        if (count >= out.size()) {
            // Only an indefinite array gets here; count it to the end to report its length.
            if (auto skipped = reader.skip_item(); !skipped) return skipped;
            continue;
        }
        auto element = reader.read_head();
        if (!element) return std::unexpected(element.error());
        // Each element must be an unsigned integer of at most 255. An element of 256 is reported
        // against the whole field's form, not against u8.
        auto value = decode_unsigned(reader, *element, 0xFF, wanted);
        if (!value) return std::unexpected(value.error());
        out[count] = static_cast<std::uint8_t>(*value);
    }
    reader.close();
    // An indefinite array of 31 elements where 32 are wanted reports length 31. One of 33 elements
    // is counted through to the end and reports 33.
    if (count != out.size()) return std::unexpected(invalid_length(count, wanted));
    return {};
}

CborResult<std::size_t> read_field_key(Reader& reader, std::span<const manifest_fields::Field> fields) {
    auto key = reader.read_head();
    if (!key) return std::unexpected(key.error());
    // A position past the last field is treated like an unknown name. With three fields, key 7
    // gives 3, which decode_record skips.
    if (key->kind == ItemKind::Unsigned) return key->argument < fields.size() ? key->argument : fields.size();
    // Negative, byte, array, map and other keys are syntax errors at the reader's current
    // position, not record errors.
    if (key->kind != ItemKind::Text) return std::unexpected(reader.error_here("wrong struct format"));
    auto name = reader.read_text(*key);
    if (!name) return std::unexpected(name.error());
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (*name == fields[i].name) return i;
    }
    // Names match exactly. An unmatched name returns fields.size() so that its value is skipped.
    return fields.size();
}

}  // namespace orvanta::core::cbor
