/*
 * Generates 2000 manifests from one seeded generator, alternating plain and encrypted ones. For
 * each, decoding the encoding must give back an equal manifest, and encoding that again must
 * reproduce the same bytes. ManifestGenerator draws every numeric field with a random bit width so
 * all CBOR head sizes occur. It fills byte arrays with small, large or mixed bytes, and builds
 * paths from multibyte pieces and long runs of one character.
 */
#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "orvanta/core/format/manifest.hpp"

namespace {

using namespace orvanta::core;

// Generates manifests that exercise every field width and option, from a fixed
// seed so that a failure can be replayed.
class ManifestGenerator {
public:
    explicit ManifestGenerator(std::uint64_t seed) : rng_(seed) {}

    Manifest manifest(bool encrypted) {
        Manifest m;
        // Mostly version 1, otherwise any value of up to 16 bits, so versions other than 1 are
        // encoded too.
        m.version = static_cast<std::uint16_t>(chance(0.9) ? 1 : integer(16));
        if (encrypted) {
            ArchiveEncryption encryption;
            fill(encryption.kdf.salt);
            encryption.kdf.memory_kib = static_cast<std::uint32_t>(integer(32));
            encryption.kdf.iterations = static_cast<std::uint32_t>(integer(32));
            encryption.kdf.parallelism = static_cast<std::uint32_t>(integer(32));
            if (chance(0.8)) fill(encryption.manifest_authentication.emplace());
            m.encryption = encryption;
        }
        // Zero entries is allowed, so empty manifests are exercised as well.
        const auto count = std::uniform_int_distribution<int>(0, 6)(rng_);
        for (int n = 0; n < count; ++n) m.entries.push_back(entry(encrypted));
        return m;
    }

private:
    ManifestEntry entry(bool encrypted) {
        ManifestEntry e;
        e.path = path();
        e.kind = chance(0.7) ? EntryKind::File : EntryKind::Directory;
        if (chance(0.8)) {
            // Negative, small, and extreme times alike.
            const auto magnitude = static_cast<std::int64_t>(integer(63));
            // The magnitude is below 2^63, so -1 - magnitude reaches the int64 minimum at most and
            // never overflows.
            e.modified_unix_seconds = chance(0.2) ? -1 - magnitude : magnitude;
        }
        e.readonly = chance(0.3);
        e.executable = chance(0.1);
        e.uncompressed_size = integer(64);
        e.compressed_size = integer(64);
        e.offset = integer(64);
        if (chance(0.8)) e.compression = chance(0.5) ? Compression::Zstd : Compression::Xz;
        if (chance(0.8)) fill(e.checksum.emplace());
        // Entries of unencrypted manifests sometimes carry a nonce prefix as well, so that
        // combination also round-trips.
        if (encrypted ? chance(0.8) : chance(0.1)) fill(e.encryption.emplace().nonce_prefix);
        return e;
    }

    // An unsigned integer of a random bit width up to bits, so every head size occurs.
    std::uint64_t integer(int bits) {
        // Width 0 gives 0. Width 9, for example, keeps the low 9 bits, giving a value below 512
        // that needs the 0x19 head when it is 256 or more.
        const int width = std::uniform_int_distribution<int>(0, bits)(rng_);
        if (width == 0) return 0;
        const std::uint64_t value = rng_();
        // Width 64 uses the raw value, because shifting a 64-bit 1 by 64 is undefined.
        return width == 64 ? value : value & ((std::uint64_t{1} << width) - 1);
    }

    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }

    template <std::size_t N>
    void fill(std::array<std::uint8_t, N>& bytes) {
        // Mostly small or mostly large bytes, or a mix, for both head sizes.
        const int style = std::uniform_int_distribution<int>(0, 2)(rng_);
        for (auto& b : bytes) {
            const auto v = static_cast<std::uint8_t>(rng_());
            // Style 0 gives bytes below 24 (one-byte items), style 1 gives 24 + v % 232, which
            // spans 24 to 255 (two-byte items), and style 2 gives any byte.
            b = style == 0 ? v % 24 : style == 1 ? static_cast<std::uint8_t>(24 + v % 232) : v;
        }
    }

    std::string path() {
        static const char* const pieces[] = {"a",        "docs", "b.txt", "\xC3\xA9t\xC3\xA9", "\xE6\x97\xA5\xE6\x9C\xAC",
                                             "\xF0\x9F\x93\x81", "x y"};
        std::string out;
        const auto parts = std::uniform_int_distribution<int>(1, 4)(rng_);
        for (int n = 0; n < parts; ++n) {
            if (n) out += '/';
            // A run of 0 to 300 'p' characters crosses the text heads at lengths 23/24 and
            // 255/256.
            out += chance(0.1) ? std::string(std::uniform_int_distribution<int>(0, 300)(rng_), 'p')
                               : std::string(pieces[std::uniform_int_distribution<std::size_t>(0, std::size(pieces) - 1)(rng_)]);
        }
        return out;
    }

    std::mt19937_64 rng_;
};

TEST(ManifestRoundTrip, DecodeOfEncodeIsIdentityAndReencodingIsStable) {
    ManifestGenerator generate(20261215);
    for (int n = 0; n < 2000; ++n) {
        // Odd iterations are encrypted, so both kinds get 1000 manifests.
        const Manifest original = generate.manifest(n % 2 == 1);
        auto bytes = encode_manifest(original);
        ASSERT_TRUE(bytes) << n << ": " << bytes.error().message();
        auto decoded = decode_manifest(*bytes);
        ASSERT_TRUE(decoded) << n << ": " << decoded.error().message();
        ASSERT_EQ(*decoded, original) << n;
        auto again = encode_manifest(*decoded);
        ASSERT_TRUE(again);
        // Re-encoding the decoded manifest must give identical bytes, not just an equivalent
        // encoding.
        ASSERT_EQ(*again, *bytes) << n;
    }
}

}  // namespace
