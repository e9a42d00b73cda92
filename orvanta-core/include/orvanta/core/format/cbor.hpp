#pragma once
// A small CBOR codec (RFC 8949) over memory: an item writer that always picks
// the shortest head, and a pull reader that never reads past its input, never
// trusts a declared length before comparing it with what is left, and refuses
// nesting beyond kMaxDepth. The manifest mapping sits on top of it; nothing
// here knows about files.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvanta/core/cbor_error.hpp"

namespace orvanta::core::cbor {

template <class T>
using CborResult = std::expected<T, CborError>;

// Containers may nest this deep (the outermost counts as level 1).
inline constexpr std::size_t kMaxDepth = 128;

enum class Major : std::uint8_t { Unsigned, Negative, Bytes, Text, Array, Map, Tag, Simple };

class Writer {
public:
    // Initial byte and argument in the shortest of the five head forms.
    void head(Major major, std::uint64_t argument);
    void unsigned_integer(std::uint64_t value) { head(Major::Unsigned, value); }
    // Major type 0 for zero and above, major type 1 with -1 - value below.
    void integer(std::int64_t value);
    // The bytes are written as given; the caller makes sure they are UTF-8.
    void text(std::string_view utf8);
    void boolean(bool value) { out_.push_back(value ? 0xF5 : 0xF4); }
    void null() { out_.push_back(0xF6); }
    void array_head(std::uint64_t count) { head(Major::Array, count); }
    void map_head(std::uint64_t pairs) { head(Major::Map, pairs); }

    [[nodiscard]] const std::vector<std::uint8_t>& bytes() const { return out_; }
    [[nodiscard]] std::vector<std::uint8_t> take() { return std::move(out_); }
    // Forgets the bytes written so far and keeps the room they took, for a
    // caller that hands the encoding on in pieces.
    void clear() { out_.clear(); }

private:
    std::vector<std::uint8_t> out_;
};

// What an item is, once its head has been read (tags are skipped on the way).
enum class ItemKind : std::uint8_t {
    Unsigned,   // argument is the value
    Negative,   // the value is -1 - argument
    Bytes,      // argument is the length unless indefinite
    Text,       // argument is the length unless indefinite
    Array,      // argument is the element count unless indefinite
    Map,        // argument is the number of pairs unless indefinite
    False,
    True,
    Null,
    Undefined,
    Float,      // float_value holds it (half, single and double precision)
};

struct Head {
    ItemKind kind = ItemKind::Null;
    std::uint64_t argument = 0;
    bool indefinite = false;
    double float_value = 0;
};

// An open array or map being walked element by element (pair by pair for maps).
struct Sequence {
    bool is_map = false;
    bool indefinite = false;
    std::uint64_t remaining = 0;  // definite only
};

class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> input) : input_(input) {}

    // Bytes consumed so far.
    [[nodiscard]] std::uint64_t position() const { return pos_; }
    // Bytes not consumed yet.
    [[nodiscard]] std::uint64_t remaining() const { return input_.size() - pos_; }
    // A syntax error at the current position; the offset is kept only once a byte was consumed.
    [[nodiscard]] CborError error_here(std::string_view text) const;

    // The next item's head. Tags are skipped; a break code, reserved additional
    // information and unassigned simple values are errors.
    [[nodiscard]] CborResult<Head> read_head();
    // The content of a text item whose head was just read, checked to be UTF-8.
    [[nodiscard]] CborResult<std::string> read_text(const Head& head);
    // Skips the content of an item whose head was just read.
    [[nodiscard]] CborResult<void> skip_content(const Head& head);
    // Skips one whole item.
    [[nodiscard]] CborResult<void> skip_item();

    // Enters the array or map whose head was just read; fails past kMaxDepth.
    [[nodiscard]] CborResult<Sequence> open(const Head& head);
    // True when another element (or key/value pair) follows; consumes the break of an indefinite one.
    [[nodiscard]] CborResult<bool> next(Sequence& sequence);
    // Leaves the innermost open container.
    void close() { --depth_; }

    // Succeeds when every byte was consumed; otherwise consumes one more and
    // reports trailing data.
    [[nodiscard]] CborResult<void> finish();

private:
    struct RawHead {
        Major major = Major::Unsigned;
        std::uint64_t argument = 0;
        bool indefinite = false;
        std::uint8_t additional = 0;
    };
    [[nodiscard]] CborResult<RawHead> read_raw_head();
    [[nodiscard]] CborResult<std::span<const std::uint8_t>> take(std::uint64_t count);
    // Walks the chunks of an indefinite byte or text string, up to and including its break.
    template <class OnChunk>
    [[nodiscard]] CborResult<void> for_each_chunk(Major major, OnChunk on_chunk);
    [[nodiscard]] CborResult<void> check_utf8(std::span<const std::uint8_t> chunk) const;
    [[nodiscard]] CborError eof_error(std::string_view text) const;

    std::span<const std::uint8_t> input_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
};

}  // namespace orvanta::core::cbor
