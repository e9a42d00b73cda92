#pragma once
// Builds CBOR test inputs item by item, independently of the manifest encoder,
// so that tests can write well-formed, lenient and broken manifests alike.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvanta/core/format/cbor.hpp"
#include "support/test_support.hpp"

namespace orvanta::test::cbor {

using Bytes = std::vector<std::uint8_t>;
using core::cbor::Major;

struct Item {
    Bytes bytes;
};

inline Item concat(std::initializer_list<Bytes> parts) {
    Item item;
    for (const auto& part : parts) item.bytes.insert(item.bytes.end(), part.begin(), part.end());
    return item;
}

inline Bytes head(Major major, std::uint64_t argument) {
    core::cbor::Writer w;
    w.head(major, argument);
    return w.take();
}

inline Item hex(std::string_view text) { return Item{from_hex(text)}; }
inline Item u(std::uint64_t value) { return Item{head(Major::Unsigned, value)}; }
inline Item i(std::int64_t value) {
    core::cbor::Writer w;
    w.integer(value);
    return Item{w.take()};
}
inline Item text(std::string_view s) { return concat({head(Major::Text, s.size()), Bytes(s.begin(), s.end())}); }
inline Item null() { return hex("F6"); }
inline Item boolean(bool value) { return hex(value ? "F5" : "F4"); }

inline Item array(const std::vector<Item>& items) {
    Item out{head(Major::Array, items.size())};
    for (const auto& item : items) out.bytes.insert(out.bytes.end(), item.bytes.begin(), item.bytes.end());
    return out;
}
inline Item indefinite_array(const std::vector<Item>& items) {
    Item out{{0x9F}};
    for (const auto& item : items) out.bytes.insert(out.bytes.end(), item.bytes.begin(), item.bytes.end());
    out.bytes.push_back(0xFF);
    return out;
}
// An array of count unsigned integers, all equal to value: a byte field.
inline Item filled(std::size_t count, std::uint64_t value) { return array(std::vector<Item>(count, u(value))); }

using Pair = std::pair<Item, Item>;
inline Item map(const std::vector<Pair>& pairs) {
    Item out{head(Major::Map, pairs.size())};
    for (const auto& [k, v] : pairs) {
        out.bytes.insert(out.bytes.end(), k.bytes.begin(), k.bytes.end());
        out.bytes.insert(out.bytes.end(), v.bytes.begin(), v.bytes.end());
    }
    return out;
}

// A record's fields with text keys, in the order written.
using Field = std::pair<std::string, Item>;
using Fields = std::vector<Field>;

inline std::vector<Pair> named(const Fields& fields) {
    std::vector<Pair> pairs;
    for (const auto& [name, value] : fields) pairs.emplace_back(text(name), value);
    return pairs;
}
inline Item record(const Fields& fields) { return map(named(fields)); }
inline Item indefinite_record(const Fields& fields) {
    Item out{{0xBF}};
    for (const auto& [k, v] : named(fields)) {
        out.bytes.insert(out.bytes.end(), k.bytes.begin(), k.bytes.end());
        out.bytes.insert(out.bytes.end(), v.bytes.begin(), v.bytes.end());
    }
    out.bytes.push_back(0xFF);
    return out;
}

// The fields with one value replaced (or appended when the name is not there).
inline Fields with(Fields fields, const std::string& name, Item value) {
    for (auto& field : fields) {
        if (field.first == name) {
            field.second = std::move(value);
            return fields;
        }
    }
    fields.emplace_back(name, std::move(value));
    return fields;
}
inline Fields without(Fields fields, const std::string& name) {
    std::erase_if(fields, [&](const Field& f) { return f.first == name; });
    return fields;
}
// Appends a field even when the name is already there.
inline Fields plus(Fields fields, const std::string& name, Item value) {
    fields.emplace_back(name, std::move(value));
    return fields;
}
// The values alone, for the record-as-array form.
inline std::vector<Item> values(const Fields& fields) {
    std::vector<Item> out;
    for (const auto& field : fields) out.push_back(field.second);
    return out;
}

}  // namespace orvanta::test::cbor
