/*
 * Decodes a CBOR byte span item by item: read_head yields the next item's head with tags skipped,
 * take and read_text consume string content, open and next walk array and map members, and
 * skip_item passes over a whole item recursively. pos_ is the one cursor every method advances,
 * and depth_ counts opened arrays and maps so that nesting stops at kMaxDepth. Errors carry the
 * number of bytes consumed so far, or the input size when the input ran out, and finish() checks
 * that nothing follows the top item.
 */
#include <bit>
#include <cmath>
#include <limits>

#include "orvanta/core/format/cbor.hpp"
#include "orvanta/platform/text.hpp"

namespace orvanta::core::cbor {

namespace {

constexpr std::string_view kEofValue = "EOF while parsing a value";
constexpr std::string_view kEofArray = "EOF while parsing an array";
constexpr std::string_view kEofMap = "EOF while parsing a map";
constexpr std::string_view kLengthOutOfRange = "length out of range";
constexpr std::string_view kInvalidUtf8 = "invalid UTF-8";
constexpr std::string_view kUnassigned = "unassigned type";
constexpr std::string_view kUnexpectedCode = "unexpected code";
constexpr std::string_view kTrailingData = "trailing data";
constexpr std::string_view kRecursionLimit = "recursion limit exceeded";

// The CBOR break code that ends an indefinite-length string, array or map.
constexpr std::uint8_t kBreak = 0xFF;
// No object can be larger than PTRDIFF_MAX bytes, so a longer declared length
// is refused before it is compared with the input or used for anything else.
constexpr std::uint64_t kMaxLength = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

CborError error_at(std::string_view text, std::uint64_t offset) {
    // Before the first byte is consumed there is no offset worth showing.
    return CborError{std::string(text), offset > 0 ? std::optional<std::uint64_t>(offset) : std::nullopt};
}

// Widens an IEEE 754 half float with 5 exponent and 10 mantissa bits: 0x3C00 has exponent 15 and
// mantissa 0, giving 1024 * 2^(15-25) = 1.0; exponent 0 is subnormal (mantissa * 2^-24) and
// exponent 31 is infinity or NaN.
double half_to_double(std::uint16_t half) {
    const int exponent = (half >> 10) & 0x1F;
    const int mantissa = half & 0x3FF;
    double value = 0;
    if (exponent == 0) {
        value = std::ldexp(mantissa, -24);
    } else if (exponent != 31) {
        value = std::ldexp(mantissa + 1024, exponent - 25);
    } else {
        value = mantissa == 0 ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
    }
    // The sign is applied last, so 0x8000 gives negative zero.
    return (half & 0x8000) ? -value : value;
}

// True for byte strings, text, arrays and maps, whose argument is a length or count; this relies
// on those four majors being consecutive in Major.
bool has_length(Major major) { return major >= Major::Bytes && major <= Major::Map; }

}  // namespace

// The offset is the number of bytes consumed so far, for example just past a head that was
// refused.
CborError Reader::error_here(std::string_view text) const { return error_at(text, pos_); }

// Running out of input means every byte has been consumed.
CborError Reader::eof_error(std::string_view text) const { return error_at(text, input_.size()); }

CborResult<std::span<const std::uint8_t>> Reader::take(std::uint64_t count) {
    // Compared with the bytes left rather than with pos_ + count, so a huge count cannot overflow;
    // after this check the narrowing casts below lose nothing.
    if (count > input_.size() - pos_) return std::unexpected(eof_error(kEofValue));
    auto bytes = input_.subspan(pos_, static_cast<std::size_t>(count));
    pos_ += static_cast<std::size_t>(count);
    return bytes;
}

CborResult<Reader::RawHead> Reader::read_raw_head() {
    if (pos_ == input_.size()) return std::unexpected(eof_error(kEofValue));
    const std::uint8_t initial = input_[pos_++];
    RawHead raw;
    raw.major = static_cast<Major>(initial >> 5);
    raw.additional = initial & 0x1F;
    // In CBOR, additional values 28 to 30 are reserved for every major type.
    if (raw.additional >= 28 && raw.additional <= 30) return std::unexpected(error_here(kUnassigned));
    // Simple values 0-19 and the one-byte simple values have no meaning here.
    if (raw.major == Major::Simple && (raw.additional < 20 || raw.additional == 24)) {
        return std::unexpected(error_here(kUnassigned));
    }
    // Indefinite length: no argument bytes follow, and the content runs until a break.
    if (raw.additional == 31) {
        raw.indefinite = true;
        return raw;
    }
    if (raw.additional < 24) {
        raw.argument = raw.additional;
    } else {
        // Additional 24 to 27 take 1, 2, 4 or 8 big-endian argument bytes: additional 25 followed
        // by bytes 01 00 gives 256.
        auto bytes = take(std::uint64_t{1} << (raw.additional - 24));
        if (!bytes) return std::unexpected(bytes.error());
        for (const std::uint8_t b : *bytes) raw.argument = (raw.argument << 8) | b;
    }
    // Only lengths and counts are limited; for simple values the argument holds float bits.
    if (has_length(raw.major) && raw.argument > kMaxLength) return std::unexpected(error_here(kLengthOutOfRange));
    return raw;
}

CborResult<Head> Reader::read_head() {
    for (;;) {
        // A tag is read and dropped, so the loop runs again for the item it tags.
        auto raw = read_raw_head();
        if (!raw) return std::unexpected(raw.error());
        Head head;
        head.argument = raw->argument;
        head.indefinite = raw->indefinite;
        switch (raw->major) {
            case Major::Tag:
                // An indefinite tag or integer has no meaning and is refused.
                if (raw->indefinite) return std::unexpected(error_here(kUnassigned));
                continue;  // a tag only annotates the item that follows
            case Major::Unsigned:
            case Major::Negative:
                if (raw->indefinite) return std::unexpected(error_here(kUnassigned));
                head.kind = raw->major == Major::Unsigned ? ItemKind::Unsigned : ItemKind::Negative;
                return head;
            case Major::Bytes: head.kind = ItemKind::Bytes; return head;
            case Major::Text: head.kind = ItemKind::Text; return head;
            case Major::Array: head.kind = ItemKind::Array; return head;
            case Major::Map: head.kind = ItemKind::Map; return head;
            case Major::Simple: break;
        }
        // Simple values carry no length; for floats the raw argument becomes float_value instead.
        head.argument = 0;
        head.indefinite = false;
        switch (raw->additional) {
            case 20: head.kind = ItemKind::False; break;
            case 21: head.kind = ItemKind::True; break;
            case 22: head.kind = ItemKind::Null; break;
            case 23: head.kind = ItemKind::Undefined; break;
            case 25:
                head.kind = ItemKind::Float;
                // A two-byte argument holds half-float bits and is widened by half_to_double;
                // four- and eight-byte arguments are reinterpreted as float and double.
                head.float_value = half_to_double(static_cast<std::uint16_t>(raw->argument));
                break;
            case 26:
                head.kind = ItemKind::Float;
                head.float_value = std::bit_cast<float>(static_cast<std::uint32_t>(raw->argument));
                break;
            case 27:
                head.kind = ItemKind::Float;
                head.float_value = std::bit_cast<double>(raw->argument);
                break;
            default:  // 31: a break where an item must begin
                return std::unexpected(error_here(kUnexpectedCode));
        }
        return head;
    }
}

// Reports the offset of the first invalid byte within the whole input: a chunk starting at offset
// 10 with 3 valid bytes gives 13.
CborResult<void> Reader::check_utf8(std::span<const std::uint8_t> chunk) const {
    const std::string_view text(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    if (const auto bad = platform::check_utf8(text)) {
        const auto start = static_cast<std::uint64_t>(chunk.data() - input_.data());
        return std::unexpected(error_at(kInvalidUtf8, start + bad->valid_up_to));
    }
    return {};
}

// Walks the chunks of an indefinite string up to its break, handing each to on_chunk and stopping
// at the first error it returns.
template <class OnChunk>
CborResult<void> Reader::for_each_chunk(Major major, OnChunk on_chunk) {
    for (;;) {
        if (pos_ == input_.size()) return std::unexpected(eof_error(kEofValue));
        if (input_[pos_] == kBreak) {
            ++pos_;
            return {};
        }
        // Each chunk must be a definite string of the same major type.
        auto raw = read_raw_head();
        if (!raw) return std::unexpected(raw.error());
        // A chunk of another major type, or one that is itself indefinite, is refused.
        if (raw->major != major || raw->indefinite) return std::unexpected(error_here(kUnexpectedCode));
        auto chunk = take(raw->argument);
        if (!chunk) return std::unexpected(chunk.error());
        if (auto done = on_chunk(*chunk); !done) return done;
    }
}

CborResult<std::string> Reader::read_text(const Head& head) {
    std::string text;
    // Each piece is checked on its own, so a character split between two chunks is refused.
    auto append = [&](std::span<const std::uint8_t> chunk) -> CborResult<void> {
        if (auto valid = check_utf8(chunk); !valid) return valid;
        text.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return {};
    };
    if (head.indefinite) {
        if (auto done = for_each_chunk(Major::Text, append); !done) return std::unexpected(done.error());
        return text;
    }
    auto bytes = take(head.argument);
    if (!bytes) return std::unexpected(bytes.error());
    if (auto done = append(*bytes); !done) return std::unexpected(done.error());
    return text;
}

// Consumes the content that follows a head already read, checking it as strictly as a full read
// would.
CborResult<void> Reader::skip_content(const Head& head) {
    switch (head.kind) {
        case ItemKind::Bytes:
        case ItemKind::Text: {
            const Major major = head.kind == ItemKind::Text ? Major::Text : Major::Bytes;
            auto visit = [&](std::span<const std::uint8_t> chunk) -> CborResult<void> {
                // Skipped texts must still be UTF-8: the input must be one valid item.
                return major == Major::Text ? check_utf8(chunk) : CborResult<void>{};
            };
            if (head.indefinite) return for_each_chunk(major, visit);
            auto bytes = take(head.argument);
            if (!bytes) return std::unexpected(bytes.error());
            return visit(*bytes);
        }
        // Arrays and maps are walked member by member, with skip_item recursing into nested ones
        // through open, which bounds the depth.
        case ItemKind::Array:
        case ItemKind::Map: {
            auto sequence = open(head);
            if (!sequence) return std::unexpected(sequence.error());
            // A map's count is in pairs, so each step skips a key and then a value.
            const int items_per_step = sequence->is_map ? 2 : 1;
            for (;;) {
                auto more = next(*sequence);
                if (!more) return std::unexpected(more.error());
                if (!*more) break;
                for (int i = 0; i < items_per_step; ++i) {
                    if (auto skipped = skip_item(); !skipped) return skipped;
                }
            }
            // Paired with the open above once the last member has been passed.
            close();
            return {};
        }
        // Numbers and simple values have nothing after their head.
        default:
            return {};
    }
}

CborResult<void> Reader::skip_item() {
    auto head = read_head();
    if (!head) return std::unexpected(head.error());
    return skip_content(*head);
}

// Refuses to go deeper than kMaxDepth before counting the new level; the Sequence starts with the
// head's count, which goes unused when the sequence is indefinite.
CborResult<Sequence> Reader::open(const Head& head) {
    if (depth_ >= kMaxDepth) return std::unexpected(error_here(kRecursionLimit));
    ++depth_;
    return Sequence{head.kind == ItemKind::Map, head.indefinite, head.argument};
}

// For a definite count of 2 this answers true, true, then false; an indefinite sequence answers
// true until it meets a break, which it consumes, and consumes nothing else.
CborResult<bool> Reader::next(Sequence& sequence) {
    if (sequence.indefinite) {
        if (pos_ == input_.size()) return std::unexpected(eof_error(sequence.is_map ? kEofMap : kEofArray));
        if (input_[pos_] == kBreak) {
            ++pos_;
            return false;
        }
        return true;
    }
    if (sequence.remaining == 0) return false;
    --sequence.remaining;
    return true;
}

// Succeeds only when the whole input was one item; otherwise the error offset is one past the
// first extra byte, e.g. 5 for a 4-byte item followed by more input.
CborResult<void> Reader::finish() {
    if (pos_ == input_.size()) return {};
    ++pos_;  // the first surplus byte counts as consumed
    return std::unexpected(error_here(kTrailingData));
}

}  // namespace orvanta::core::cbor
