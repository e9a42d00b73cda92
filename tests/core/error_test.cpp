/*
 * Checks the user-facing text, the causes and the debug form of the core Error type. An Error is
 * built straight from an IoError or a CborError, or from named constructors, and message()
 * prefixes the I/O and manifest kinds with their category. Paths appear in two forms: in backticks
 * verbatim, or in quotes with escapes for quotes, backslashes, control characters and invalid
 * UTF-8. Only the I/O and manifest kinds expose an underlying cause. diagnostic() gives a
 * variant-name form, which is printed when a message check fails.
 */
#include <gtest/gtest.h>

#include "orvanta/core/error.hpp"

using orvanta::core::CborError;
using orvanta::core::Error;
using orvanta::core::ErrorKind;
using orvanta::platform::IoError;
using orvanta::platform::IoErrorKind;

namespace {

// One error paired with the exact text message() must produce for it.
struct MessageCase {
    Error error;
    std::string message;
};

TEST(Error, MessagesOfEveryVariant) {
    const std::vector<MessageCase> cases = {
        {IoError::custom(IoErrorKind::UnexpectedEof, "failed to fill whole buffer"),
         "I/O error: failed to fill whole buffer"},
        {CborError{"trailing data", 162}, "manifest encoding error: trailing data at offset 162"},
        {Error::invalid_magic(), "invalid archive magic"},
        {Error::invalid_footer(), "invalid archive footer"},
        {Error::unsupported_version(2), "unsupported archive version 2"},
        {Error::invalid_manifest_checksum(), "manifest checksum does not match footer"},
        {Error::unsafe_path(""), "unsafe archive path ``"},
        {Error::unsafe_path("a\\b"), "unsafe archive path `a\\b`"},
        {Error::non_utf8_path("dir/\xff.txt"), "path is not valid UTF-8: \"dir/\\xFF.txt\""},
        {Error::missing_file_name("/"), "input path is missing a file name: \"/\""},
        {Error::output_path_exists("a \"q\"\t\r\n'x"), "output path already exists: \"a \\\"q\\\"\\t\\r\\n'x\""},
        {Error::output_path_exists(std::string("nul\0x\x01\x7f", 7)),
         "output path already exists: \"nul\\0x\\u{1}\\u{7f}\""},
        {Error::output_path_exists("back\\slash"), "output path already exists: \"back\\\\slash\""},
        {Error::duplicate_entry_path("docs"), "duplicate archive entry path `docs`"},
        {Error::integrity_mismatch("a.txt"), "integrity check failed for `a.txt`"},
        {Error::size_mismatch("a.txt", 10, 11), "size check failed for `a.txt`: expected 10 bytes, decoded 11 bytes"},
        {Error::missing_compression("f"), "entry `f` is missing compression metadata"},
        {Error::missing_checksum("f"), "entry `f` is missing checksum metadata"},
        {Error::invalid_compression_level("xz", 12), "invalid compression level 12 for xz"},
        {Error::invalid_compression_level("xz", -1), "invalid compression level -1 for xz"},
        {Error::missing_password(), "archive is encrypted; password is required"},
        {Error::invalid_password(), "invalid password or corrupted encrypted data"},
        {Error::invalid_encryption_metadata("time cost is too large"),
         "invalid encryption metadata: time cost is too large"},
        {Error::crypto("password is too long"), "cryptography error: password is too long"},
        {Error::invalid_archive("archive is too small"), "archive is invalid: archive is too small"},
    };
    // On a mismatch the diagnostic form is printed to show which case failed.
    for (const auto& c : cases) EXPECT_EQ(c.error.message(), c.message) << c.error.diagnostic();
}

TEST(Error, OnlyIoAndManifestCarryACause) {
    // ENOENT gives the OS text with the error number appended, and that same text is the single
    // cause.
    const Error io = IoError::from_os(ENOENT);
    ASSERT_EQ(io.kind(), ErrorKind::Io);
    EXPECT_EQ(io.message(), "I/O error: No such file or directory (os error 2)");
    EXPECT_EQ(io.cause_messages(), std::vector<std::string>{"No such file or directory (os error 2)"});

    // Without an offset, the cause is the CBOR text alone.
    const Error manifest = CborError{"missing field `path`", std::nullopt};
    EXPECT_EQ(manifest.cause_messages(), std::vector<std::string>{"missing field `path`"});

    // Password errors carry no cause at all.
    EXPECT_TRUE(Error::invalid_password().cause_messages().empty());
    EXPECT_TRUE(Error::missing_password().cause_messages().empty());
}

TEST(Error, BareIoKindUsesItsDescription) {
    EXPECT_EQ(Error(IoError::bare(IoErrorKind::UnexpectedEof)).message(), "I/O error: unexpected end of file");
    // IoError's own message has no "I/O error:" prefix; only Error adds it.
    EXPECT_EQ(IoError::decryption_failed().message(), "decryption failed");
    EXPECT_TRUE(IoError::decryption_failed().is_decryption_failure());
    // The marker does not come from kind and text: a custom InvalidData error with identical text
    // is not a decryption failure.
    EXPECT_FALSE(IoError::custom(IoErrorKind::InvalidData, "decryption failed").is_decryption_failure());
}

// Unit variants print their name, one-field variants a tuple form, and multi-field variants a
// braced form with quoted strings.
TEST(Error, DiagnosticForm) {
    EXPECT_EQ(Error::invalid_footer().diagnostic(), "InvalidFooter");
    EXPECT_EQ(Error::unsupported_version(7).diagnostic(), "UnsupportedVersion(7)");
    EXPECT_EQ(Error::duplicate_entry_path("d").diagnostic(), "DuplicateEntryPath(\"d\")");
    EXPECT_EQ(Error::size_mismatch("p", 1, 2).diagnostic(), "SizeMismatch { path: \"p\", expected: 1, actual: 2 }");
    EXPECT_EQ(Error::integrity_mismatch("p").diagnostic(), "IntegrityMismatch { path: \"p\" }");
    EXPECT_EQ(Error::invalid_compression_level("xz", 10).diagnostic(),
              "InvalidCompressionLevel { compression: \"xz\", level: 10 }");
}

}  // namespace
