/*
 * Appends CBOR items to the byte buffer out_. head writes a major type with its argument in the
 * shortest form, and integer and text are built on it.
 */
#include "orvanta/core/format/cbor.hpp"

namespace orvanta::core::cbor {

void Writer::head(Major major, std::uint64_t argument) {
    const auto initial = static_cast<std::uint8_t>(static_cast<unsigned>(major) << 5);
    int width = 0;  // bytes of argument after the initial byte
    // Arguments below 24 fit in the low five bits of the initial byte, so a three-byte text costs
    // one head byte.
    if (argument < 24) {
        out_.push_back(static_cast<std::uint8_t>(initial | argument));
        return;
    }
    if (argument <= 0xFF) {
        out_.push_back(initial | 24);
        width = 1;
    } else if (argument <= 0xFFFF) {
        out_.push_back(initial | 25);
        width = 2;
    } else if (argument <= 0xFFFF'FFFF) {
        out_.push_back(initial | 26);
        width = 4;
    } else {
        out_.push_back(initial | 27);
        width = 8;
    }
    // The argument follows big-endian. For example, 500 selects code 25 and width 2, and shifts 8
    // then 0 write the bytes 0x01 and 0xF4.
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8) {
        out_.push_back(static_cast<std::uint8_t>(argument >> shift));
    }
}

void Writer::integer(std::int64_t value) {
    if (value >= 0) {
        head(Major::Unsigned, static_cast<std::uint64_t>(value));
    } else {
        // -1 - value cannot overflow for any negative 64-bit value.
        head(Major::Negative, static_cast<std::uint64_t>(-1 - value));
    }
}

void Writer::text(std::string_view utf8) {
    head(Major::Text, utf8.size());
    out_.insert(out_.end(), utf8.begin(), utf8.end());
}

}  // namespace orvanta::core::cbor
