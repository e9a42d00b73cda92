/*
 * Shared helpers for the fuzz targets: a fatal property report, repairs that let a mutated archive
 * pass its footer checksum or its manifest authentication, and a fixed key, nonce prefix,
 * associated data and reference text for the frame tests. Both repairs read the footer at the end
 * of the file to find the manifest. reauthenticate_manifest then rewrites both the manifest and
 * the footer, while fix_footer_checksum overwrites only the stored digest.
 */
#include "fuzz_support.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "orvanta/core/crypto/key_derivation.hpp"
#include "orvanta/core/crypto/manifest_protection.hpp"
#include "orvanta/core/format/container.hpp"

namespace orvanta::fuzz {

using namespace orvanta::core;

void property_violated(std::string_view what) {
    // The view need not end in a NUL, so its length bounds what is printed. abort makes the fuzzer
    // record a crash.
    std::fprintf(stderr, "property violated: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

namespace {

struct ManifestPlace {
    std::uint64_t offset;
    std::uint64_t length;
};

// Where the footer says the manifest lies, when that is inside the file.
std::optional<ManifestPlace> manifest_place(const std::vector<std::uint8_t>& file) {
    if (file.size() < kMinimumArchiveLength) return std::nullopt;
    const std::size_t footer = file.size() - kFooterLength;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    // Both fields are little-endian 64-bit numbers. For example, footer bytes 0x10 00 00 00 00 00
    // 00 00 give an offset of 16.
    for (int i = 7; i >= 0; --i) {
        offset = (offset << 8) | file[footer + i];
        length = (length << 8) | file[footer + 8 + i];
    }
    // Length is compared against footer minus offset, so a huge offset plus length cannot wrap
    // around, and the manifest must end before the footer.
    if (offset > footer || length > footer - offset) return std::nullopt;
    return ManifestPlace{offset, length};
}

}  // namespace

void fix_footer_checksum(std::vector<std::uint8_t>& file) {
    const auto place = manifest_place(file);
    if (!place) return;
    const Digest digest = blake3({file.data() + place->offset, static_cast<std::size_t>(place->length)});
    // The digest goes 16 bytes into the footer, after the offset and length fields.
    std::ranges::copy(digest, file.end() - static_cast<std::ptrdiff_t>(kFooterLength) + 16);
}

void reauthenticate_manifest(std::vector<std::uint8_t>& file) {
    const auto place = manifest_place(file);
    // An offset inside the header is skipped, so truncating the file to the offset always keeps
    // the whole header.
    if (!place || place->offset < kHeaderLength) return;
    auto manifest = decode_manifest({file.data() + place->offset, static_cast<std::size_t>(place->length)});
    if (!manifest || !manifest->encryption) return;
    const SecretBytes password(kArchivePassword);
    auto key = derive_archive_key(password.bytes(), manifest->encryption->kdf);
    if (!key || !authenticate_manifest(*manifest, *key)) return;
    auto encoded = encode_manifest(*manifest);
    if (!encoded) return;

    // The data before the manifest stays; the manifest and the footer are new.
    file.resize(static_cast<std::size_t>(place->offset));
    const ArchiveFooter footer{place->offset, encoded->size(), blake3(*encoded)};
    file.insert(file.end(), encoded->begin(), encoded->end());
    const auto footer_bytes_ = footer_bytes(footer);
    file.insert(file.end(), footer_bytes_.begin(), footer_bytes_.end());
}

SecretKey frame_key() {
    std::array<std::uint8_t, 32> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0xA0 + i);
    return SecretKey(bytes);
}

NoncePrefix frame_nonce_prefix() {
    NoncePrefix prefix{};
    for (std::size_t i = 0; i < prefix.size(); ++i) prefix[i] = static_cast<std::uint8_t>(0x30 + i);
    return prefix;
}

std::vector<std::uint8_t> frame_associated_data() {
    ManifestEntry entry;
    entry.path = "docs/a.txt";
    entry.uncompressed_size = 200000;
    entry.compression = Compression::Zstd;
    return entry_associated_data(entry);
}

const std::vector<std::uint8_t>& frame_reference_plaintext() {
    // Three frames' worth, the last one short, each byte telling its position.
    static const std::vector<std::uint8_t> text = [] {
        // Two whole frames plus 1000 bytes, so the third frame is short. The generator's fixed
        // starting state makes the text the same on every run.
        std::vector<std::uint8_t> bytes(2 * kFramePlaintextSize + 1000);
        std::uint32_t state = 0x9E3779B9;
        for (auto& b : bytes) {
            state = state * 1664525 + 1013904223;
            b = static_cast<std::uint8_t>(state >> 24);
        }
        return bytes;
    }();
    return text;
}

}  // namespace orvanta::fuzz
