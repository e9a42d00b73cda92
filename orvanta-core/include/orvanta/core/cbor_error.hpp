#pragma once
// The error of the manifest's CBOR encoder and decoder.

#include <cstdint>
#include <optional>
#include <string>

namespace orvanta::core {

struct CborError {
    std::string text;                     // e.g. "trailing data", "missing field `path`"
    std::optional<std::uint64_t> offset;  // bytes consumed when the fault was seen, if any
    // text, followed by " at offset N" when an offset is known.
    [[nodiscard]] std::string message() const {
        return offset ? text + " at offset " + std::to_string(*offset) : text;
    }
    bool operator==(const CborError&) const = default;
};

}  // namespace orvanta::core
