#pragma once
// Decoding of typed values and records on top of the CBOR reader, with the
// record-level messages ("invalid type: ...", "missing field `x`", ...).
// Record-level errors carry no offset; syntax errors from the reader do.
//
// Wording of what was found in "invalid type: {found}, expected {wanted}":
// integer `5`, integer `-5`, string "text", byte array, array, map,
// boolean `true`, null, undefined, floating point `1.5`.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "manifest_fields.hpp"
#include "orvanta/core/format/cbor.hpp"

namespace orvanta::core::cbor {

[[nodiscard]] CborError invalid_type(std::string_view found, std::string_view wanted);
[[nodiscard]] CborError missing_field(std::string_view name);
[[nodiscard]] CborError duplicate_field(std::string_view name);

// What an item is, in words; reads the content of a text so that it can be shown.
[[nodiscard]] CborResult<std::string> describe(Reader& reader, const Head& head);
// The accepted texts as an expectation: `a`, `a` or `b`, one of `a`, `b`, `c`.
[[nodiscard]] std::string expected_texts(std::span<const std::string_view> texts);
// Reports an item of the wrong type.
[[nodiscard]] CborError wrong_type(Reader& reader, const Head& head, std::string_view wanted);

// An unsigned integer of at most max; type_name ("u16", ...) is the expectation.
[[nodiscard]] CborResult<std::uint64_t> decode_unsigned(Reader& reader, const Head& head, std::uint64_t max,
                                                        std::string_view type_name);
[[nodiscard]] CborResult<std::int64_t> decode_i64(Reader& reader, const Head& head);
[[nodiscard]] CborResult<bool> decode_bool(Reader& reader, const Head& head);
[[nodiscard]] CborResult<std::string> decode_string(Reader& reader, const Head& head);
// The index of the text among texts; anything else is an unknown variant.
[[nodiscard]] CborResult<std::size_t> decode_variant(Reader& reader, const Head& head,
                                                     std::span<const std::string_view> texts);
// An array of exactly out.size() unsigned integers of at most 255.
[[nodiscard]] CborResult<void> decode_byte_array(Reader& reader, const Head& head, std::span<std::uint8_t> out);

template <std::size_t N>
[[nodiscard]] CborResult<std::array<std::uint8_t, N>> decode_byte_array(Reader& reader, const Head& head) {
    std::array<std::uint8_t, N> out{};
    if (auto done = decode_byte_array(reader, head, out); !done) return std::unexpected(done.error());
    return out;
}

// The field a record key names: its index, or fields.size() for a key that
// names none. Keys are texts (names) or unsigned integers (positions).
[[nodiscard]] CborResult<std::size_t> read_field_key(Reader& reader, std::span<const manifest_fields::Field> fields);

// Decodes a record given as a map (keys by name or position, unknown keys
// skipped, repeats refused) or as an array of its values in field order.
// decode_field(index, value_head) decodes one value; missing required fields
// are reported after the whole record was read.
template <class DecodeField>
[[nodiscard]] CborResult<void> decode_record(Reader& reader, const Head& head, std::string_view record_name,
                                             std::span<const manifest_fields::Field> fields,
                                             DecodeField&& decode_field) {
    if (head.kind != ItemKind::Map && head.kind != ItemKind::Array) {
        return std::unexpected(wrong_type(reader, head, "struct " + std::string(record_name)));
    }
    if (head.kind == ItemKind::Array && !head.indefinite && head.argument > fields.size()) {
        return std::unexpected(reader.error_here("array too long"));
    }
    auto sequence = reader.open(head);
    if (!sequence) return std::unexpected(sequence.error());
    std::uint32_t seen = 0;  // records have at most 32 fields
    for (std::size_t position = 0;; ++position) {
        auto more = reader.next(*sequence);
        if (!more) return std::unexpected(more.error());
        if (!*more) break;
        std::size_t index = position;
        if (sequence->is_map) {
            auto key = read_field_key(reader, fields);
            if (!key) return std::unexpected(key.error());
            index = *key;
            if (index == fields.size()) {
                if (auto skipped = reader.skip_item(); !skipped) return skipped;
                continue;
            }
            if (seen & (1u << index)) return std::unexpected(duplicate_field(fields[index].name));
        } else if (position == fields.size()) {
            return std::unexpected(reader.error_here("array too long"));
        }
        seen |= 1u << index;
        auto value = reader.read_head();
        if (!value) return std::unexpected(value.error());
        if (auto decoded = decode_field(index, *value); !decoded) return decoded;
    }
    reader.close();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].required && !(seen & (1u << i))) return std::unexpected(missing_field(fields[i].name));
    }
    return {};
}

}  // namespace orvanta::core::cbor
