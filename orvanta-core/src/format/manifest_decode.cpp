// The manifest mapping on top of the CBOR reader: which record each value is,
// which fields are required, and the lenient forms that older or foreign
// writers may use (indefinite lengths, records as arrays, keys given as
// positions, the key derivation as a two-element array).

#include <algorithm>
#include <limits>

#include "manifest_fields.hpp"
#include "orvanta/core/format/manifest.hpp"
#include "orvanta/platform/memory.hpp"
#include "typed_decoding.hpp"

namespace orvanta::core {

namespace {

using cbor::CborResult;
using cbor::Head;
using cbor::ItemKind;
using cbor::Reader;
namespace mf = manifest_fields;

// Shared error text for a key derivation that is neither a map nor an array, and for a map with
// other than one pair.
constexpr std::string_view kWrongEnumFormat = "wrong enum format";

// Parallel tables: the index decode_variant finds in a text array picks the value at the same
// position, so each pair must list matching variants in the same order.
constexpr std::string_view kEntryKindTexts[] = {"file", "directory"};
constexpr EntryKind kEntryKinds[] = {EntryKind::File, EntryKind::Directory};
constexpr std::string_view kCompressionTexts[] = {"zstd", "xz"};
constexpr Compression kCompressions[] = {Compression::Zstd, Compression::Xz};
// Only one algorithm name is accepted, so the index found for it is not needed to choose the enum
// value.
constexpr std::string_view kAlgorithmTexts[] = {"x-cha-cha20-poly1305"};
constexpr std::string_view kKdfVariants[] = {mf::kArgon2idVariant};

template <class T>
CborResult<void> assign(T& target, CborResult<T> value) {
    if (!value) return std::unexpected(value.error());
    target = std::move(*value);
    return {};
}

// Optional fields: null means absent, like a missing key.
template <class T, class Decode>
CborResult<void> assign_optional(std::optional<T>& target, Reader& r, const Head& head, Decode decode) {
    // A null head resets the field without calling decode. Any other head is handed to decode with
    // the reader at that value.
    if (head.kind == ItemKind::Null) {
        target.reset();
        return {};
    }
    auto value = decode(r, head);
    if (!value) return std::unexpected(value.error());
    target = std::move(*value);
    return {};
}

template <class Int>
CborResult<Int> decode_uint(Reader& r, const Head& head, std::string_view type_name) {
    // The limit passed is Int's largest value. For u16, values up to 65535 lie within it, so the
    // cast below keeps them whole.
    auto value = cbor::decode_unsigned(r, head, std::numeric_limits<Int>::max(), type_name);
    if (!value) return std::unexpected(value.error());
    return static_cast<Int>(*value);
}

CborResult<Argon2id> decode_argon2id(Reader& r, const Head& head) {
    Argon2id kdf;
    // decode_record calls the lambda once per field with its index into kArgon2idFields. Every
    // index other than salt, memory and iterations is taken as parallelism.
    auto done = cbor::decode_record(r, head, "Argon2id", mf::kArgon2idFields, [&](std::size_t field, const Head& value) {
        switch (field) {
            case mf::kSalt: return assign(kdf.salt, cbor::decode_byte_array<16>(r, value));
            case mf::kMemoryKib: return assign(kdf.memory_kib, decode_uint<std::uint32_t>(r, value, "u32"));
            case mf::kIterations: return assign(kdf.iterations, decode_uint<std::uint32_t>(r, value, "u32"));
            default: return assign(kdf.parallelism, decode_uint<std::uint32_t>(r, value, "u32"));
        }
    });
    if (!done) return std::unexpected(done.error());
    return kdf;
}

// The key derivation is a one-pair map from the variant name to its fields,
// or a two-element array of the name and the fields.
CborResult<Argon2id> decode_kdf(Reader& r, const Head& head) {
    const bool is_map = head.kind == ItemKind::Map;
    // Text, integers and every other kind are refused before anything is opened.
    if (!is_map && head.kind != ItemKind::Array) return std::unexpected(r.error_here(kWrongEnumFormat));
    // A map must hold the single pair from name to fields. An array must hold the name, then the
    // fields.
    const std::uint64_t wanted = is_map ? 1 : 2;
    const std::string_view too_short = is_map ? kWrongEnumFormat : "array too short";
    const std::string_view too_long = is_map ? kWrongEnumFormat : "array too long";
    // A definite head carries its count, so an array of three fails as too long here without
    // reading any element.
    if (!head.indefinite && head.argument < wanted) return std::unexpected(r.error_here(too_short));
    if (!head.indefinite && head.argument > wanted) return std::unexpected(r.error_here(too_long));
    auto sequence = r.open(head);
    if (!sequence) return std::unexpected(sequence.error());
    // Definite lengths were checked above; these checks matter for indefinite ones.
    auto expect_more = [&](bool more_wanted) -> CborResult<void> {
        auto more = r.next(*sequence);
        if (!more) return std::unexpected(more.error());
        if (*more != more_wanted) return std::unexpected(r.error_here(more_wanted ? too_short : too_long));
        return {};
    };
    if (auto step = expect_more(true); !step) return std::unexpected(step.error());
    auto name = r.read_head();
    if (!name) return std::unexpected(name.error());
    // The name must match an entry of kKdfVariants. The index itself is dropped because a match
    // always means Argon2id.
    if (auto variant = cbor::decode_variant(r, *name, kKdfVariants); !variant) return std::unexpected(variant.error());
    // For a map, one call to next covers the whole pair, so key and value follow a single check.
    // An array needs a check before each element.
    if (!is_map) {
        if (auto step = expect_more(true); !step) return std::unexpected(step.error());
    }
    auto fields = r.read_head();
    if (!fields) return std::unexpected(fields.error());
    auto kdf = decode_argon2id(r, *fields);
    if (!kdf) return kdf;
    // Nothing may follow the fields, so an indefinite map with a second pair or an indefinite
    // array with a third element fails as too long.
    if (auto step = expect_more(false); !step) return std::unexpected(step.error());
    r.close();
    return kdf;
}

CborResult<ArchiveEncryption> decode_archive_encryption(Reader& r, const Head& head) {
    ArchiveEncryption encryption;
    auto done = cbor::decode_record(
        r, head, "ArchiveEncryption", mf::kArchiveEncryptionFields, [&](std::size_t field, const Head& value) {
            switch (field) {
                case mf::kAlgorithm: {
                    // The text must be one of kAlgorithmTexts. Whichever matches, the field is set
                    // to XChaCha20Poly1305.
                    auto index = cbor::decode_variant(r, value, kAlgorithmTexts);
                    if (!index) return CborResult<void>(std::unexpected(index.error()));
                    encryption.algorithm = EncryptionAlgorithm::XChaCha20Poly1305;
                    return CborResult<void>{};
                }
                case mf::kKdf: return assign(encryption.kdf, decode_kdf(r, value));
                default:
                    // Every index besides algorithm and kdf is the manifest authentication value:
                    // 32 bytes, or null for absent.
                    return assign_optional(encryption.manifest_authentication, r, value,
                                           cbor::decode_byte_array<32>);
            }
        });
    if (!done) return std::unexpected(done.error());
    return encryption;
}

CborResult<EntryEncryption> decode_entry_encryption(Reader& r, const Head& head) {
    EntryEncryption encryption;
    // The record has a single field, so the callback ignores the index.
    auto done = cbor::decode_record(r, head, "EntryEncryption", mf::kEntryEncryptionFields,
                                    [&](std::size_t, const Head& value) {
                                        return assign(encryption.nonce_prefix, cbor::decode_byte_array<16>(r, value));
                                    });
    if (!done) return std::unexpected(done.error());
    return encryption;
}

template <class Enum, std::size_t N>
CborResult<Enum> decode_enum(Reader& r, const Head& head, const std::string_view (&texts)[N], const Enum (&values)[N]) {
    auto index = cbor::decode_variant(r, head, texts);
    if (!index) return std::unexpected(index.error());
    // Both tables share the length N at compile time, so an index found within texts is also in
    // range for values.
    return values[*index];
}

CborResult<Compression> decode_compression(Reader& r, const Head& head) {
    return decode_enum(r, head, kCompressionTexts, kCompressions);
}

CborResult<ManifestEntry> decode_entry(Reader& r, const Head& head) {
    ManifestEntry entry;
    auto done = cbor::decode_record(r, head, "ManifestEntry", mf::kEntryFields, [&](std::size_t field, const Head& value) {
        switch (field) {
            case mf::kPath: return assign(entry.path, cbor::decode_string(r, value));
            case mf::kKind: return assign(entry.kind, decode_enum(r, value, kEntryKindTexts, kEntryKinds));
            // The modified time, compression, checksum and encryption accept null as absent. The
            // other fields need a value of their own type.
            case mf::kModifiedUnixSeconds:
                return assign_optional(entry.modified_unix_seconds, r, value, cbor::decode_i64);
            case mf::kReadonly: return assign(entry.readonly, cbor::decode_bool(r, value));
            case mf::kExecutable: return assign(entry.executable, cbor::decode_bool(r, value));
            case mf::kUncompressedSize: return assign(entry.uncompressed_size, decode_uint<std::uint64_t>(r, value, "u64"));
            case mf::kCompressedSize: return assign(entry.compressed_size, decode_uint<std::uint64_t>(r, value, "u64"));
            case mf::kOffset: return assign(entry.offset, decode_uint<std::uint64_t>(r, value, "u64"));
            case mf::kCompression: return assign_optional(entry.compression, r, value, decode_compression);
            case mf::kChecksum: return assign_optional(entry.checksum, r, value, cbor::decode_byte_array<32>);
            // Every index not named above is the entry encryption.
            default: return assign_optional(entry.encryption, r, value, decode_entry_encryption);
        }
    });
    if (!done) return std::unexpected(done.error());
    return entry;
}

// The bytes of the entries decoded so far, handed back to the system in
// steps. The reader never looks back, and only bytes inside the entry list
// are released, so nothing that is still to be read is touched.
class SpentBytes {
public:
    explicit SpentBytes(std::span<std::uint8_t> bytes) : bytes_(bytes) {}

    // Must be given the position of the first entry, so bytes before it, such as the manifest
    // head, are never released.
    void start_at(std::uint64_t offset) { released_ = offset; }
    // Everything before offset is decoded.
    void spent_up_to(std::uint64_t offset) {
        // Releases wait until at least kStep bytes are spent. With released_ at 0,
        // spent_up_to(600000) does nothing, while spent_up_to(1100000) releases bytes 0 to 1099999
        // and moves released_ to 1100000.
        if (offset - released_ < kStep) return;
        platform::release_memory_pages(
            bytes_.subspan(static_cast<std::size_t>(released_), static_cast<std::size_t>(offset - released_)));
        released_ = offset;
    }

private:
    // One mebibyte, so pages are released in batches rather than once per entry.
    static constexpr std::uint64_t kStep = 1024 * 1024;
    // The whole manifest buffer. Reader positions are offsets into it, since the Reader reads the
    // same bytes.
    std::span<std::uint8_t> bytes_;
    std::uint64_t released_ = 0;
};

CborResult<std::vector<ManifestEntry>> decode_entries(Reader& r, const Head& head, SpentBytes* spent) {
    // Only the kind is checked, so an indefinite array is accepted too.
    if (head.kind != ItemKind::Array) return std::unexpected(cbor::wrong_type(r, head, "an array"));
    auto sequence = r.open(head);
    if (!sequence) return std::unexpected(sequence.error());
    // Releasing starts just after the array head, at the first byte of the first entry.
    if (spent) spent->start_at(r.position());
    // Room for the declared count is reserved only as far as it costs no more
    // memory than the bytes still to decode: an honest manifest takes more
    // bytes per entry than a record does, so it gets exactly its room and no
    // vector that doubles while the manifest's bytes are held too, and a
    // forged count gets no more than the manifest's own length.
    std::vector<ManifestEntry> entries;
    // An indefinite array declares no count, so its vector simply grows as entries arrive.
    if (!head.indefinite) {
        // Example: with 1 MiB left, a forged count of a billion reserves only 1 MiB divided by
        // sizeof(ManifestEntry) slots.
        const std::uint64_t affordable = r.remaining() / sizeof(ManifestEntry);
        entries.reserve(static_cast<std::size_t>(std::min(head.argument, affordable)));
    }
    for (;;) {
        auto more = r.next(*sequence);
        if (!more) return std::unexpected(more.error());
        // A false from next ends the list, whether the declared count is used up or an indefinite
        // array hits its end.
        if (!*more) break;
        auto element = r.read_head();
        if (!element) return std::unexpected(element.error());
        auto entry = decode_entry(r, *element);
        if (!entry) return std::unexpected(entry.error());
        entries.push_back(std::move(*entry));
        // Called only after a whole entry, so released bytes end on an entry boundary and never
        // cut into a record still being read.
        if (spent) spent->spent_up_to(r.position());
    }
    r.close();
    return entries;
}

CborResult<Manifest> decode_manifest_item(Reader& r, SpentBytes* spent) {
    auto head = r.read_head();
    if (!head) return std::unexpected(head.error());
    Manifest manifest;
    // Every index besides version and encryption is the entry list. It is the only part given
    // spent, so only entry bytes are ever released.
    auto done = cbor::decode_record(r, *head, "Manifest", mf::kManifestFields, [&](std::size_t field, const Head& value) {
        switch (field) {
            case mf::kVersion: return assign(manifest.version, decode_uint<std::uint16_t>(r, value, "u16"));
            case mf::kEncryption: return assign_optional(manifest.encryption, r, value, decode_archive_encryption);
            default: return assign(manifest.entries, decode_entries(r, value, spent));
        }
    });
    if (!done) return std::unexpected(done.error());
    // The manifest is returned only if r.finish() also succeeds after the record. Otherwise its
    // error replaces the decoded value.
    if (auto rest = r.finish(); !rest) return std::unexpected(rest.error());
    return manifest;
}

}  // namespace

// Decodes without releasing anything, so the input may be read-only. CBOR errors are wrapped into
// Error.
Result<Manifest> decode_manifest(std::span<const std::uint8_t> bytes) {
    Reader reader(bytes);
    auto manifest = decode_manifest_item(reader, nullptr);
    if (!manifest) return std::unexpected(Error(manifest.error()));
    return std::move(*manifest);
}

// Same decode, but the bytes of decoded entries are released in steps as the list is read. The
// caller must not rely on the buffer's entry bytes afterward.
Result<Manifest> decode_manifest_releasing(std::span<std::uint8_t> bytes) {
    Reader reader(bytes);
    SpentBytes spent(bytes);
    auto manifest = decode_manifest_item(reader, &spent);
    if (!manifest) return std::unexpected(Error(manifest.error()));
    return std::move(*manifest);
}

}  // namespace orvanta::core
