/*
 * Checks decode_manifest against a reference manifest whose CBOR is assembled field by field with
 * the test builder rather than by the encoder. After confirming that the encoder produces exactly
 * those bytes, the tests feed in variants. Lenient encodings must decode to the same reference.
 * Malformed CBOR must give an error text naming the byte offset where decoding stopped.
 * Well-formed CBOR with wrong fields must give messages naming the field, variant, type or range.
 * The last test compares decode_manifest_releasing with decode_manifest on a list of several
 * megabytes, both for success and for a fault in the final entry.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "cbor_builder.hpp"
#include "manifest_samples.hpp"
#include "orvanta/core/format/manifest.hpp"

namespace {

using namespace orvanta::core;
using namespace orvanta::test::cbor;
using orvanta::test::from_hex;
using orvanta::test::to_hex;

// One encrypted manifest with a directory and a file entry, as records and as
// builder fields written independently of the encoder.
Manifest reference() {
    // Encrypted, so the manifest carries an encryption record with its kdf; the entries are the
    // shared directory followed by one file entry.
    Manifest m;
    m.encryption = orvanta::test::sample_encryption();

    ManifestEntry file;
    file.path = "docs/a.txt";
    // A negative time, sizes of 300 and 70000 that need two- and four-byte integer heads, and a
    // non-zero offset exercise signed and multi-byte values.
    file.modified_unix_seconds = -5;
    file.readonly = true;
    file.uncompressed_size = 300;
    file.compressed_size = 70000;
    file.offset = 16;
    file.compression = Compression::Xz;
    file.checksum.emplace();
    file.checksum->fill(0xC8);
    file.encryption.emplace();
    // Sixteen bytes of 0x30, matching the nonce-prefix field in file_fields.
    file.encryption->nonce_prefix.fill(0x30);
    m.entries = {orvanta::test::docs_directory(), file};
    return m;
}

// Must match docs_directory field for field and in this order, because the positional forms below
// use each field's place in this list as its index. Compression and checksum appear as null and
// encryption does not appear at all, since these bytes must equal the encoder's output for the
// same entry.
Fields dir_fields() {
    return {{"path", text("docs")},       {"kind", text("directory")},    {"modified_unix_seconds", u(1700000000)},
            {"readonly", boolean(false)}, {"executable", boolean(false)}, {"uncompressed_size", u(0)},
            {"compressed_size", u(0)},    {"offset", u(0)},               {"compression", null()},
            {"checksum", null()}};
}

// Eleven fields, one more than the directory because of encryption; their order is also their
// position order.
Fields file_fields() {
    return {{"path", text("docs/a.txt")},
            {"kind", text("file")},
            {"modified_unix_seconds", i(-5)},
            {"readonly", boolean(true)},
            {"executable", boolean(false)},
            {"uncompressed_size", u(300)},
            {"compressed_size", u(70000)},
            {"offset", u(16)},
            {"compression", text("xz")},
            {"checksum", filled(32, 0xC8)},
            {"encryption", record({{"nonce-prefix", filled(16, 0x30)}})}};
}

Fields kdf_fields() { return orvanta::test::sample_kdf_fields(); }

// The kdf enum in map form: one pair whose key names the variant and whose value holds its fields.
// Tests pass other field items to build bad kdfs.
Item kdf_item(const Item& fields = record(kdf_fields())) { return map({{text("argon2id"), fields}}); }

Fields encryption_fields(const Item& kdf = kdf_item()) {
    return {{"algorithm", text("x-cha-cha20-poly1305")}, {"kdf", kdf}, {"manifest-authentication", filled(32, 0x05)}};
}

// Version always 1 here; tests that need another version build their own record.
Fields manifest_fields(const Item& encryption, const Item& entries) {
    return {{"version", u(1)}, {"encryption", encryption}, {"entries", entries}};
}

// The defaults give the reference bytes; each argument swaps one record while the rest stay as in
// the reference.
Item manifest_item(const Fields& dir = dir_fields(), const Fields& file = file_fields(),
                   const Fields& encryption = encryption_fields()) {
    return record(manifest_fields(record(encryption), array({record(dir), record(file)})));
}

// Suffix that the CBOR error messages carry when an offset is known.
std::string at(std::size_t offset) { return " at offset " + std::to_string(offset); }

// Where needle first occurs in the manifest, to compute expected offsets.
std::size_t position_of(const Item& haystack, const Item& needle) {
    auto it = std::search(haystack.bytes.begin(), haystack.bytes.end(), needle.bytes.begin(), needle.bytes.end());
    // If the needle is absent, this records a failure and returns the haystack's size.
    EXPECT_NE(it, haystack.bytes.end());
    return static_cast<std::size_t>(it - haystack.bytes.begin());
}

TEST(ManifestDecoding, ReferenceMatchesTheEncoder) {
    auto encoded = encode_manifest(reference());
    ASSERT_TRUE(encoded);
    // Compared as hex strings, so a mismatch prints both encodings readably.
    EXPECT_EQ(to_hex(*encoded), to_hex(manifest_item().bytes));
}

TEST(ManifestDecoding, LenientFormsGiveTheSameManifest) {
    // Wraps an integer in `levels` one-element arrays; each wrapping adds one level of nesting.
    auto nested = [](std::size_t levels) {
        Item item = u(0);
        for (std::size_t n = 0; n < levels; ++n) item = array({item});
        return item;
    };
    // Replaces each key with its index in fields, so the order of dir_fields decides which field
    // each number means.
    auto positional = [](const Fields& fields) {
        std::vector<Pair> pairs;
        for (std::size_t n = 0; n < fields.size(); ++n) pairs.emplace_back(u(n), fields[n].second);
        return map(pairs);
    };
    const Item dir = record(dir_fields());
    const Item file = record(file_fields());
    const Item encryption = record(encryption_fields());
    struct Case {
        const char* name;
        Item input;
    };
    // Every case must decode to exactly the reference. The inputs include indefinite lengths,
    // chunked text, a fixed byte field given as an indefinite array of integers, and records
    // written as arrays of values in field order. Others give an entry array that stops before its
    // trailing optional fields, numeric keys, the kdf as a two-element array or with its fields as
    // an array, absent optionals instead of null, unknown keys or positions with values of any
    // shape, ignored tags, and over-long integer heads.
    const Case cases[] = {
        {"indefinite maps and arrays",
         indefinite_record(manifest_fields(indefinite_record(encryption_fields()),
                                           indefinite_array({indefinite_record(dir_fields()), file})))},
        {"indefinite text in chunks",
         record(manifest_fields(encryption, array({record(with(dir_fields(), "path", hex("7F 62646F 626373 60 FF"))),
                                                  file})))},
        {"indefinite byte field",
         record(manifest_fields(
             encryption, array({dir, record(with(file_fields(), "checksum",
                                                 indefinite_array(std::vector<Item>(32, u(0xC8)))))})))},
        {"records as arrays",
         array({u(1), array(values(encryption_fields())),
                array({array(values(dir_fields())), array(values(file_fields()))})})},
        {"entry array without its trailing optional fields",
         record(manifest_fields(encryption,
                                array({array(values(without(without(dir_fields(), "checksum"), "compression"))),
                                       file})))},
        {"keys as positions", record(manifest_fields(encryption, array({positional(dir_fields()), file})))},
        {"kdf as a two-element array",
         record(manifest_fields(record(encryption_fields(array({text("argon2id"), record(kdf_fields())}))),
                                array({dir, file})))},
        {"kdf fields as an array",
         record(manifest_fields(record(encryption_fields(kdf_item(array(values(kdf_fields()))))), array({dir, file})))},
        {"optional fields missing instead of null",
         record(manifest_fields(encryption,
                                array({record(without(without(dir_fields(), "compression"), "checksum")), file})))},
        {"unknown keys skipped with their values",
         record(plus(plus(manifest_fields(encryption,
                                          array({record(plus(dir_fields(), "comment", record({{"a", nested(3)}}))),
                                                 file})),
                          "extra", nested(127)),
                     "more", hex("7F 6161 FF")))},
        {"unknown position skipped", map({{u(11), text("x")}, {text("version"), u(1)},
                                          {text("encryption"), encryption}, {text("entries"), array({dir, file})}})},
        {"tags ignored",
         record(with(with(manifest_fields(encryption, array({dir, file})), "version", hex("C1 01")), "entries",
                     concat({from_hex("D8 20 C0"), array({dir, file}).bytes})))},
        {"heads longer than needed",
         record(with(manifest_fields(encryption, array({dir, file})), "version", hex("1B 0000000000000001")))},
    };
    // nested(127) in "unknown keys skipped" sits in the top-level record, making 128 levels, which
    // must still decode; SyntaxErrors shows 129 levels failing.
    for (const auto& c : cases) {
        auto decoded = decode_manifest(c.input.bytes);
        ASSERT_TRUE(decoded) << c.name << ": " << decoded.error().message();
        EXPECT_EQ(*decoded, reference()) << c.name;
    }
}

struct ErrorCase {
    std::string name;
    Bytes input;
    std::string message;  // the CBOR error's text, with its offset when there is one
};

// Each case must fail with a Manifest-kind error whose CBOR message matches in full, offset suffix
// included.
void expect_errors(const std::vector<ErrorCase>& cases) {
    for (const auto& c : cases) {
        auto decoded = decode_manifest(c.input);
        ASSERT_FALSE(decoded) << c.name;
        // An ASSERT, so the cbor_error() dereference below runs only on Manifest-kind errors.
        ASSERT_EQ(decoded.error().kind(), ErrorKind::Manifest) << c.name;
        EXPECT_EQ(decoded.error().cbor_error()->message(), c.message) << c.name;
    }
}

// The reference manifest with only the kdf value replaced, so offsets elsewhere stay as in the
// reference.
Bytes manifest_with_kdf(const Item& kdf) { return manifest_item(dir_fields(), file_fields(), encryption_fields(kdf)).bytes; }

// The offset just past the head of the kdf value (the byte after the "kdf" key).
std::size_t kdf_value_offset(const Bytes& manifest) { return position_of(Item{manifest}, text("kdf")) + 4; }

// Joins raw byte pieces, for inputs that are not well-formed items.
Bytes cat(std::initializer_list<Bytes> parts) { return concat(parts).bytes; }

TEST(ManifestDecoding, SyntaxErrors) {
    const Bytes whole = manifest_item().bytes;
    // "version" 1, "entries" and nothing yet: 18 bytes of a two-key map.
    const Bytes prefix = from_hex("A2 67 76657273696F6E 01 67 656E7472696573");
    auto nested = [](std::size_t levels) {
        Item item = u(0);
        for (std::size_t n = 0; n < levels; ++n) item = array({item});
        return item;
    };
    // The top-level record is one level and the 128 arrays add 128, so the value under x reaches
    // 129 levels; the error falls after the 128 one-byte array heads.
    const Item too_deep = record({{"version", u(1)}, {"entries", array({})}, {"x", nested(128)}});
    // In array form a kdf needs exactly two elements, variant name and fields, so arrays of one
    // and of three must both fail.
    const Item short_kdf = array({text("argon2id")});
    const Item short_indefinite_kdf = indefinite_array({text("argon2id")});
    const Item long_kdf = array({text("argon2id"), record(kdf_fields()), u(0)});
    // Ten directory fields plus two give twelve values in array form, one more than the eleven
    // fields an entry has.
    Fields long_entry = dir_fields();
    long_entry.emplace_back("a", u(0));
    long_entry.emplace_back("b", u(0));
    const Item long_entry_array = array(values(long_entry));
    const Item with_long_entry = record(manifest_fields(record(encryption_fields()), array({long_entry_array})));
    // A kdf must be a one-pair map or a two-element array; a number or a map with two pairs is
    // neither, and both are refused just past the value's head.
    const Bytes number_kdf = manifest_with_kdf(u(5));
    const Bytes two_pair_kdf =
        manifest_with_kdf(map({{text("argon2id"), record(kdf_fields())}, {text("argon2id"), record(kdf_fields())}}));

    // Offsets count bytes consumed when the error is found. A cut-short value reports the input
    // length. A bad head right after the 18-byte prefix reports 18 + 1 = 19. A nine-byte length
    // head is read whole before its length is rejected, giving 18 + 9 = 27. A trailing byte
    // reports whole.size() + 1. A definite kdf array is judged at its head (+1), but an indefinite
    // one only at its break, so its offset is the array's end.
    expect_errors({
        {"empty input", {}, "EOF while parsing a value"},
        {"last byte missing", Bytes(whole.begin(), whole.end() - 1), "EOF while parsing a value" + at(whole.size() - 1)},
        {"head argument cut short", from_hex("A1 67 76657273696F6E 19 01"), "EOF while parsing a value" + at(11)},
        {"text cut short", from_hex("A1 67 76657273"), "EOF while parsing a value" + at(6)},
        {"indefinite array without break", cat({prefix, from_hex("9F")}), "EOF while parsing an array" + at(19)},
        {"indefinite map without break", from_hex("BF 67 76657273696F6E 01"), "EOF while parsing a map" + at(10)},
        {"length beyond any object", cat({prefix, from_hex("9B 8000000000000000")}), "length out of range" + at(27)},
        {"text length beyond any object", from_hex("A1 7B 8000000000000000"), "length out of range" + at(10)},
        {"key not UTF-8", from_hex("A1 63 6162FF 01"), "invalid UTF-8" + at(4)},
        {"reserved additional information", cat({prefix, from_hex("1C")}), "unassigned type" + at(19)},
        {"unassigned simple value", cat({prefix, from_hex("F0")}), "unassigned type" + at(19)},
        {"one-byte simple value", cat({prefix, from_hex("F8 20")}), "unassigned type" + at(19)},
        {"indefinite integer", cat({prefix, from_hex("1F")}), "unassigned type" + at(19)},
        {"break instead of a value", cat({prefix, from_hex("FF")}), "unexpected code" + at(19)},
        {"byte chunk in an indefinite text", from_hex("A1 7F 41 61 FF"), "unexpected code" + at(3)},
        {"one byte after the manifest", cat({whole, from_hex("00")}), "trailing data" + at(whole.size() + 1)},
        {"kdf array of one", manifest_with_kdf(short_kdf),
         "array too short" + at(position_of(Item{manifest_with_kdf(short_kdf)}, short_kdf) + 1)},
        {"indefinite kdf array of one", manifest_with_kdf(short_indefinite_kdf),
         "array too short" + at(position_of(Item{manifest_with_kdf(short_indefinite_kdf)}, short_indefinite_kdf) +
                                short_indefinite_kdf.bytes.size())},
        {"kdf array of three", manifest_with_kdf(long_kdf),
         "array too long" + at(position_of(Item{manifest_with_kdf(long_kdf)}, long_kdf) + 1)},
        {"entry array of twelve", with_long_entry.bytes,
         "array too long" + at(position_of(with_long_entry, long_entry_array) + 1)},
        {"nesting of 129 levels", too_deep.bytes,
         "recursion limit exceeded" + at(position_of(too_deep, nested(128)) + 128)},
        {"kdf that is a number", number_kdf, "wrong enum format" + at(kdf_value_offset(number_kdf) + 1)},
        {"kdf map of two pairs", two_pair_kdf, "wrong enum format" + at(kdf_value_offset(two_pair_kdf) + 1)},
        {"byte string key", from_hex("A1 41 61 01"), "wrong struct format" + at(2)},
    });
}

TEST(ManifestDecoding, EveryProperPrefixFailsAtItsEnd) {
    const Bytes whole = manifest_item().bytes;
    // Every cut, the empty input included, must report EOF at the cut point n; only n = 0 has no
    // offset suffix.
    for (std::size_t n = 0; n < whole.size(); ++n) {
        auto decoded = decode_manifest(std::span(whole).first(n));
        ASSERT_FALSE(decoded) << n;
        EXPECT_EQ(decoded.error().cbor_error()->message(), "EOF while parsing a value" + (n ? at(n) : "")) << n;
    }
}

TEST(ManifestDecoding, RecordErrors) {
    // Each helper rebuilds the reference with one record swapped, so a single wrong field is the
    // only difference.
    auto with_dir = [](const Fields& dir) { return manifest_item(dir).bytes; };
    // An empty array given for the file's encryption counts as a record with no values, so it
    // reports the first field, nonce-prefix, as missing.
    auto with_file = [](const Fields& file) { return manifest_item(dir_fields(), file).bytes; };
    auto with_encryption = [](const Fields& encryption) {
        return manifest_item(dir_fields(), file_fields(), encryption).bytes;
    };
    auto with_kdf_fields = [](const Fields& kdf) { return manifest_with_kdf(kdf_item(record(kdf))); };
    // A manifest of only a version and an empty entry list, so the version value is the one field
    // under test.
    auto with_version = [](const Item& version) {
        return record({{"version", version}, {"entries", array({})}}).bytes;
    };
    // Path is the first field, so adding position 0 to the named directory fields gives path
    // twice, once by name and once by index.
    std::vector<Pair> dir_with_position_zero = named(dir_fields());
    dir_with_position_zero.emplace_back(u(0), text("again"));
    // Thirty-one valid elements then 256, so only the last element is out of byte range.
    std::vector<Item> checksum_with_256(31, u(1));
    checksum_with_256.push_back(u(256));
    // Text in the first of sixteen salt elements, so the type error comes at the very start.
    std::vector<Item> salt_with_text(15, u(1));
    salt_with_text.insert(salt_with_text.begin(), text("a"));

    // Fixed-size byte fields are arrays of integers. A byte string, a wrong count, an integer
    // outside 0 to 255, text or null are refused with the expected length in the message. Integers
    // are range-checked to their width: u16 version, u32 memory_kib, u64 sizes and offsets, i64
    // time. Messages show the exact bad value, such as −2^64 = −18446744073709551616. Variant
    // names match case-sensitively, and text in messages is shown escaped.
    expect_errors({
        {"no version", record({{"entries", array({})}}).bytes, "missing field `version`"},
        {"no entries", record({{"version", u(1)}}).bytes, "missing field `entries`"},
        {"no path", with_dir(without(dir_fields(), "path")), "missing field `path`"},
        {"no offset", with_dir(without(dir_fields(), "offset")), "missing field `offset`"},
        {"no algorithm", with_encryption(without(encryption_fields(), "algorithm")), "missing field `algorithm`"},
        {"no kdf", with_encryption(without(encryption_fields(), "kdf")), "missing field `kdf`"},
        {"no salt", with_kdf_fields(without(kdf_fields(), "salt")), "missing field `salt`"},
        {"no nonce prefix", with_file(with(file_fields(), "encryption", record({}))), "missing field `nonce-prefix`"},
        {"path twice", with_dir(plus(dir_fields(), "path", text("again"))), "duplicate field `path`"},
        {"path by name and by position",
         record(manifest_fields(record(encryption_fields()), array({map(dir_with_position_zero)}))).bytes,
         "duplicate field `path`"},
        {"version twice", record({{"version", u(1)}, {"version", u(1)}, {"entries", array({})}}).bytes,
         "duplicate field `version`"},
        {"unknown compression", with_file(with(file_fields(), "compression", text("gzip"))),
         "unknown variant `gzip`, expected `zstd` or `xz`"},
        {"kind in other case", with_dir(with(dir_fields(), "kind", text("Directory"))),
         "unknown variant `Directory`, expected `file` or `directory`"},
        {"unknown algorithm", with_encryption(with(encryption_fields(), "algorithm", text("aes"))),
         "unknown variant `aes`, expected `x-cha-cha20-poly1305`"},
        {"unknown kdf", manifest_with_kdf(map({{text("scrypt"), record(kdf_fields())}})),
         "unknown variant `scrypt`, expected `argon2id`"},
        {"salt as byte string", with_kdf_fields(with(kdf_fields(), "salt", hex("50 00112233445566778899AABBCCDDEEFF"))),
         "invalid type: byte array, expected an array of length 16"},
        {"salt of 15", with_kdf_fields(with(kdf_fields(), "salt", filled(15, 1))),
         "invalid length 15, expected an array of length 16"},
        {"checksum of 33", with_file(with(file_fields(), "checksum", filled(33, 1))),
         "invalid length 33, expected an array of length 32"},
        {"indefinite nonce prefix of 17",
         with_file(with(file_fields(), "encryption",
                        record({{"nonce-prefix", indefinite_array(std::vector<Item>(17, u(1)))}}))),
         "invalid length 17, expected an array of length 16"},
        {"indefinite authentication of 31",
         with_encryption(
             with(encryption_fields(), "manifest-authentication", indefinite_array(std::vector<Item>(31, u(1))))),
         "invalid length 31, expected an array of length 32"},
        {"checksum byte of 256", with_file(with(file_fields(), "checksum", array(checksum_with_256))),
         "invalid value: integer `256`, expected an array of length 32"},
        {"negative salt byte", with_kdf_fields(with(kdf_fields(), "salt", array(std::vector<Item>(16, i(-1))))),
         "invalid value: integer `-1`, expected an array of length 16"},
        {"text salt byte", with_kdf_fields(with(kdf_fields(), "salt", array(salt_with_text))),
         "invalid type: string \"a\", expected an array of length 16"},
        {"null nonce prefix", with_file(with(file_fields(), "encryption", record({{"nonce-prefix", null()}}))),
         "invalid type: null, expected an array of length 16"},
        {"version 70000", with_version(u(70000)), "invalid value: integer `70000`, expected u16"},
        {"negative version", with_version(i(-1)), "invalid value: integer `-1`, expected u16"},
        {"memory cost of 2^32", with_kdf_fields(with(kdf_fields(), "memory_kib", u(4294967296))),
         "invalid value: integer `4294967296`, expected u32"},
        {"negative offset", with_dir(with(dir_fields(), "offset", i(-1))), "invalid value: integer `-1`, expected u64"},
        {"most negative integer as size", with_dir(with(dir_fields(), "uncompressed_size", hex("3B FFFFFFFFFFFFFFFF"))),
         "invalid value: integer `-18446744073709551616`, expected u64"},
        {"time of 2^63", with_dir(with(dir_fields(), "modified_unix_seconds", hex("1B 8000000000000000"))),
         "invalid value: integer `9223372036854775808`, expected i64"},
        {"time below -2^63", with_dir(with(dir_fields(), "modified_unix_seconds", hex("3B 8000000000000000"))),
         "invalid value: integer `-9223372036854775809`, expected i64"},
        {"version as text", with_version(text("1")), "invalid type: string \"1\", expected u16"},
        {"text shown escaped", with_version(text("a\"b\\c\n\x01")),
         "invalid type: string \"a\\\"b\\\\c\\n\\u{1}\", expected u16"},
        {"version as half float", with_version(hex("F9 3E00")), "invalid type: floating point `1.5`, expected u16"},
        {"version as single float", with_version(hex("FA 47C35000")),
         "invalid type: floating point `100000.0`, expected u16"},
        {"version as double float", with_version(hex("FB 7E37E43C8800759C")),
         "invalid type: floating point `1e+300`, expected u16"},
        {"readonly as integer", with_dir(with(dir_fields(), "readonly", u(1))),
         "invalid type: integer `1`, expected a boolean"},
        {"executable undefined", with_dir(with(dir_fields(), "executable", hex("F7"))),
         "invalid type: undefined, expected a boolean"},
        {"path as integer", with_dir(with(dir_fields(), "path", u(7))), "invalid type: integer `7`, expected a string"},
        {"path as byte string", with_dir(with(dir_fields(), "path", hex("44 646F6373"))),
         "invalid type: byte array, expected a string"},
        {"kind as boolean", with_dir(with(dir_fields(), "kind", boolean(true))),
         "invalid type: boolean `true`, expected `file` or `directory`"},
        {"entries as map", record({{"version", u(1)}, {"entries", map({})}}).bytes,
         "invalid type: map, expected an array"},
        {"entry as text", record({{"version", u(1)}, {"entries", array({text("e")})}}).bytes,
         "invalid type: string \"e\", expected struct ManifestEntry"},
        {"manifest as integer", u(5).bytes, "invalid type: integer `5`, expected struct Manifest"},
        {"encryption as array of nothing", with_file(with(file_fields(), "encryption", array({}))),
         "missing field `nonce-prefix`"},
        {"kdf fields as text", manifest_with_kdf(kdf_item(text("k"))),
         "invalid type: string \"k\", expected struct Argon2id"},
    });
}

TEST(ManifestDecoding, ChecksOnlyForm) {
    // Version 2 is the reader's to refuse; a directory with a checksum and a
    // file without one are the extraction's concern.
    auto decoded = decode_manifest(
        record({{"version", u(2)},
                {"entries", array({record(with(dir_fields(), "checksum", filled(32, 1))),
                                   record(without(without(file_fields(), "checksum"), "compression"))})}})
            .bytes);
    ASSERT_TRUE(decoded) << decoded.error().message();
    EXPECT_EQ(decoded->version, 2);
    // Entry 0 is the directory given a 32-byte checksum; entry 1 is the file with neither checksum
    // nor compression.
    EXPECT_TRUE(decoded->entries[0].checksum.has_value());
    EXPECT_FALSE(decoded->entries[1].checksum.has_value());
    EXPECT_FALSE(decoded->entries[1].compression.has_value());
}

// Handing the decoded entries' memory back while decoding goes on must not
// change the result, nor touch bytes still to be read: the lists below cross
// many release steps, one has a field after the list, one a fault in its
// very last entry.
TEST(ManifestDecoding, ReleasingDecodedBytesGivesTheSameResult) {
    // 25000 records with distinct paths, 100 per folder in 250 folders, so the list spans many
    // release steps.
    std::vector<Item> records;
    for (int n = 0; n < 25000; ++n) {
        records.push_back(record(with(file_fields(), "path", text("folder-" + std::to_string(n / 100) + "/file-" +
                                                                  std::to_string(n) + ".txt"))));
    }
    // Entries come before version, so the version field must still be read after the list; 7
    // differs from the reference's 1, which shows it was really read.
    const std::vector<std::uint8_t> list_first = record({{"entries", array(records)}, {"version", u(7)}}).bytes;
    // 4 << 20 is 4 MiB; this asserts the input really is that large.
    ASSERT_GT(list_first.size(), std::size_t{4} << 20);

    // The releasing decoder gets its own copy, which the test never reads again; list_first stays
    // untouched for decode_manifest.
    std::vector<std::uint8_t> spent = list_first;
    const auto released = decode_manifest_releasing(spent);
    const auto kept = decode_manifest(list_first);
    ASSERT_TRUE(kept) << kept.error().message();
    ASSERT_TRUE(released) << released.error().message();
    EXPECT_EQ(released->version, 7);
    EXPECT_EQ(released->entries.size(), records.size());
    // The last record has n = 24999, in folder 24999 / 100 = 249.
    EXPECT_EQ(released->entries.back().path, "folder-249/file-24999.txt");
    EXPECT_EQ(*released, *kept);

    // The kind of the last entry becomes "filx".
    std::vector<std::uint8_t> faulty = list_first;
    // The text "file" with its one-byte head. find_end picks the last occurrence, the kind of the
    // final entry, and index 4 is its final letter.
    const std::vector<std::uint8_t> kind = {0x64, 'f', 'i', 'l', 'e'};
    const auto last_kind = std::find_end(faulty.begin(), faulty.end(), kind.begin(), kind.end());
    ASSERT_NE(last_kind, faulty.end());
    last_kind[4] = 'x';
    const auto refused = decode_manifest(faulty);
    ASSERT_FALSE(refused);
    // The fault lies in the very last entry, after the rest of the list has been decoded, and both
    // decoders must return the identical error.
    EXPECT_EQ(decode_manifest_releasing(faulty), refused);
    EXPECT_NE(refused.error().message().find("unknown variant `filx`"), std::string::npos) << refused.error().message();
}

}  // namespace
