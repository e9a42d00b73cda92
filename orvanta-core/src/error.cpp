/*
 * Turns an Error, a kind plus a variant payload, into text in three forms: error_kind_name gives
 * the bare kind, message() a sentence for the user built from the payload that kind carries, and
 * diagnostic() a debug form made of the kind name followed by the payload in parentheses or as a
 * record. cause_messages() returns the message of a wrapped I/O or CBOR error, if there is one.
 * Each form reads the payload with std::get, so the payload type stored with a kind must be the
 * one these switches expect for it.
 */
#include "orvanta/core/error.hpp"

#include "orvanta/platform/text.hpp"

namespace orvanta::core {

namespace {

// Reads the payload as T; std::get throws std::bad_variant_access when the payload holds another
// type, so the kind and its payload must agree.
template <class T>
const T& get(const auto& payload) {
    return std::get<T>(payload);
}

// Debug form of a text payload: quoted, with the same escapes as a path.
std::string debug_text(const std::string& s) { return platform::quoted_form(platform::from_utf8(s)); }

}  // namespace

const char* error_kind_name(ErrorKind kind) {
    // Indexed by the numeric value of ErrorKind, so the order here must match the enumeration's
    // order, one name per kind, and kind must be one of the listed kinds.
    static constexpr const char* names[] = {
        "Io",
        "Manifest",
        "InvalidMagic",
        "InvalidFooter",
        "UnsupportedVersion",
        "InvalidManifestChecksum",
        "UnsafePath",
        "NonUtf8Path",
        "MissingFileName",
        "OutputPathExists",
        "DuplicateEntryPath",
        "IntegrityMismatch",
        "SizeMismatch",
        "MissingCompression",
        "MissingChecksum",
        "InvalidCompressionLevel",
        "MissingPassword",
        "InvalidPassword",
        "InvalidEncryptionMetadata",
        "Crypto",
        "InvalidArchive",
    };
    return names[static_cast<std::size_t>(kind)];
}

std::string Error::message() const {
    using platform::quoted_form;
    switch (kind_) {
        case ErrorKind::Io: return "I/O error: " + get<IoError>(payload_).message();
        case ErrorKind::Manifest: return "manifest encoding error: " + get<CborError>(payload_).message();
        case ErrorKind::InvalidMagic: return "invalid archive magic";
        case ErrorKind::InvalidFooter: return "invalid archive footer";
        case ErrorKind::UnsupportedVersion:
            return "unsupported archive version " + std::to_string(get<std::uint16_t>(payload_));
        case ErrorKind::InvalidManifestChecksum: return "manifest checksum does not match footer";
        case ErrorKind::UnsafePath: return "unsafe archive path `" + get<std::string>(payload_) + "`";
        // Native paths need not be valid UTF-8, which is why they go through quoted_form while
        // archive paths, already UTF-8 text, are appended between backticks.
        case ErrorKind::NonUtf8Path: return "path is not valid UTF-8: " + quoted_form(get<NativePath>(payload_));
        case ErrorKind::MissingFileName:
            return "input path is missing a file name: " + quoted_form(get<NativePath>(payload_));
        case ErrorKind::OutputPathExists:
            return "output path already exists: " + quoted_form(get<NativePath>(payload_));
        case ErrorKind::DuplicateEntryPath: return "duplicate archive entry path `" + get<std::string>(payload_) + "`";
        case ErrorKind::IntegrityMismatch: return "integrity check failed for `" + get<std::string>(payload_) + "`";
        case ErrorKind::SizeMismatch: {
            const auto& s = get<SizeMismatchInfo>(payload_);
            // For path a.txt, expected 10 and actual 11, this reads: size check failed for
            // `a.txt`: expected 10 bytes, decoded 11 bytes.
            return "size check failed for `" + s.path + "`: expected " + std::to_string(s.expected) +
                   " bytes, decoded " + std::to_string(s.actual) + " bytes";
        }
        case ErrorKind::MissingCompression:
            return "entry `" + get<std::string>(payload_) + "` is missing compression metadata";
        case ErrorKind::MissingChecksum: return "entry `" + get<std::string>(payload_) + "` is missing checksum metadata";
        case ErrorKind::InvalidCompressionLevel: {
            const auto& c = get<CompressionLevelInfo>(payload_);
            return "invalid compression level " + std::to_string(c.level) + " for " + c.compression;
        }
        case ErrorKind::MissingPassword: return "archive is encrypted; password is required";
        case ErrorKind::InvalidPassword: return "invalid password or corrupted encrypted data";
        case ErrorKind::InvalidEncryptionMetadata: return "invalid encryption metadata: " + get<std::string>(payload_);
        case ErrorKind::Crypto: return "cryptography error: " + get<std::string>(payload_);
        case ErrorKind::InvalidArchive: return "archive is invalid: " + get<std::string>(payload_);
    }
    // Reached only for a kind value outside the named cases; the message is then empty.
    return {};
}

std::vector<std::string> Error::cause_messages() const {
    // The I/O cause is asked first, so the list holds one message or none.
    if (const auto* io = io_error()) return {io->message()};
    if (const auto* cbor = cbor_error()) return {cbor->message()};
    return {};
}

std::string Error::diagnostic() const {
    std::string out = error_kind_name(kind_);
    // Appends the payload by its held type: UnsupportedVersion with 3 gives UnsupportedVersion(3),
    // and a kind without a payload stays just its name.
    std::visit(
        [&](const auto& p) {
            using T = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
            } else if constexpr (std::is_same_v<T, IoError>) {
                out += "(" + debug_text(p.message()) + ")";
            } else if constexpr (std::is_same_v<T, CborError>) {
                out += "(" + debug_text(p.message()) + ")";
            } else if constexpr (std::is_same_v<T, std::uint16_t>) {
                out += "(" + std::to_string(p) + ")";
            } else if constexpr (std::is_same_v<T, std::string>) {
                out += "(" + debug_text(p) + ")";
            } else if constexpr (std::is_same_v<T, NativePath>) {
                out += "(" + platform::quoted_form(p) + ")";
            } else if constexpr (std::is_same_v<T, SizeMismatchInfo>) {
                // Struct payloads print as a record, e.g. SizeMismatch { path: <quoted path>,
                // expected: 10, actual: 11 }.
                out += " { path: " + debug_text(p.path) + ", expected: " + std::to_string(p.expected) +
                       ", actual: " + std::to_string(p.actual) + " }";
            } else if constexpr (std::is_same_v<T, CompressionLevelInfo>) {
                out += " { compression: " + debug_text(p.compression) + ", level: " + std::to_string(p.level) + " }";
            }
        },
        payload_);
    // IntegrityMismatch holds a plain string, which the visit above printed in parentheses; the
    // whole text is rebuilt so that kind reads IntegrityMismatch { path: <quoted path> } instead.
    if (kind_ == ErrorKind::IntegrityMismatch) {
        // A record with the one field `path`.
        out = std::string(error_kind_name(kind_)) + " { path: " + debug_text(get<std::string>(payload_)) + " }";
    }
    return out;
}

}  // namespace orvanta::core
