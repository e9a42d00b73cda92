#include "orvanta/core/crypto/key_derivation.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "support/test_support.hpp"

using orvanta::core::Argon2id;
using orvanta::core::ErrorKind;
using orvanta::core::SecretKey;
using orvanta::test::to_hex;

namespace core = orvanta::core;

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::vector<std::uint8_t> key_bytes(const SecretKey& key) { return {key.bytes().begin(), key.bytes().end()}; }

Argon2id cost(std::uint32_t memory_kib, std::uint32_t iterations, std::uint32_t parallelism) {
    Argon2id kdf;
    for (std::size_t i = 0; i < kdf.salt.size(); ++i) kdf.salt[i] = static_cast<std::uint8_t>(0xA0 + i);
    kdf.memory_kib = memory_kib;
    kdf.iterations = iterations;
    kdf.parallelism = parallelism;
    return kdf;
}

struct ParameterCase {
    std::uint32_t memory_kib;
    std::uint32_t iterations;
    std::uint32_t parallelism;
    std::optional<std::string> error;  // InvalidEncryptionMetadata text, or none when the key derives
};

// Which check fires decides the message a user reads for a damaged archive, so
// the order matters as much as each bound. Rows that would derive with a large
// cost are left out; the bound just above them shows the check passed.
TEST(KeyDerivation, ParameterChecksInOrder) {
    const std::vector<ParameterCase> cases = {
        {8, 1, 1, std::nullopt},
        {7, 1, 1, "memory cost is too small"},
        {0, 0, 0, "memory cost is too small"},
        {31, 1, 4, "memory cost is too small"},
        {32, 1, 4, std::nullopt},
        {7, 0, 1, "memory cost is too small"},  // memory before time
        {8, 0, 1, "time cost is too small"},
        {8, 1, 0, "not enough threads"},
        {8, 0, 0, "time cost is too small"},  // time before threads
        {134217728, 1, 16777216, "too many threads"},
        {134217727, 1, 16777216, "memory cost is too small"},
        {8, 1, 16777216, "memory cost is too small"},
        {8, 1, 0xFFFFFFFF, "memory cost is too small"},  // 8 x p must not overflow
        {1048577, 1, 1, "memory cost is too large"},
        {1048576, 17, 1, "time cost is too large"},  // 1 GiB itself is allowed
        {1048577, 17, 1, "memory cost is too large"},
        {1048577, 0, 1, "time cost is too small"},  // the upper bounds come after the five checks
        {1048577, 1, 0, "not enough threads"},
        {8, 16, 1, std::nullopt},
        {8, 17, 1, "time cost is too large"},
        {8, 0xFFFFFFFF, 1, "time cost is too large"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "m=" << c.memory_kib << " t=" << c.iterations << " p=" << c.parallelism);
        auto key = core::derive_archive_key(bytes_of("pw"), cost(c.memory_kib, c.iterations, c.parallelism));
        if (!c.error) {
            EXPECT_TRUE(key.has_value()) << key.error().message();
            continue;
        }
        ASSERT_FALSE(key.has_value());
        EXPECT_EQ(key.error().kind(), ErrorKind::InvalidEncryptionMetadata);
        ASSERT_NE(key.error().text(), nullptr);
        EXPECT_EQ(*key.error().text(), *c.error);
    }
}

// Vectors produced with the reference command-line tool (Debian package argon2):
//   printf %s PASSWORD | argon2 orvanta-salt-16b -id -t T -k M -p P -l 32 -r
TEST(KeyDerivation, MatchesReferenceVectors) {
    struct Vector {
        std::string password;
        std::uint32_t memory_kib, iterations, parallelism;
        std::string hex;
    };
    const std::vector<Vector> vectors = {
        {"correct horse", 19456, 2, 1, "59be5fca290bf1051b269e27cb406c8b403fc2ce5e72002e56ca2cd60ac9f192"},
        {"correct horse", 64, 3, 4, "ed5438d224c25cf2891136c1358c717f9d372d4f03e28013bdd7584b0a1417b3"},
        {"correct horse", 8, 1, 1, "14fa535c6b40d3b9c88c1128917a97dfd15e58c03b2f31d3b9a336600cd3d762"},
        {"p\xC3\xA4ssw\xC3\xB6rd", 32, 2, 2, "d29b7b036e61506d6f2ab887ef6df0f16694652d2bf2491c3883879faf5dd1b4"},
    };
    const std::string_view salt = "orvanta-salt-16b";
    for (const auto& v : vectors) {
        SCOPED_TRACE(v.password);
        Argon2id kdf = cost(v.memory_kib, v.iterations, v.parallelism);
        std::copy(salt.begin(), salt.end(), kdf.salt.begin());
        auto key = core::derive_archive_key(bytes_of(v.password), kdf);
        ASSERT_TRUE(key.has_value()) << key.error().message();
        EXPECT_EQ(to_hex(key_bytes(*key)), v.hex);
    }
}

// libsodium carries its own Argon2id; it offers one lane only, but takes any salt.
TEST(KeyDerivation, AgreesWithIndependentImplementation) {
    ASSERT_GE(sodium_init(), 0);
    struct Case {
        std::string password;
        std::uint32_t memory_kib, iterations;
    };
    const std::vector<Case> cases = {
        {"", 8, 1},  // an empty password still derives; refusing it is the prompt's job
        {"p\xC3\xA4ssw\xC3\xB6rd", 19456, 2},
        {"x", 101, 3},  // memory not a multiple of four blocks is rounded down the same way
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.password);
        Argon2id kdf = cost(c.memory_kib, c.iterations, 1);
        randombytes_buf(kdf.salt.data(), kdf.salt.size());
        auto key = core::derive_archive_key(bytes_of(c.password), kdf);
        ASSERT_TRUE(key.has_value()) << key.error().message();

        std::vector<std::uint8_t> expected(32);
        ASSERT_EQ(crypto_pwhash(expected.data(), expected.size(), c.password.data(), c.password.size(), kdf.salt.data(),
                                c.iterations, std::size_t{c.memory_kib} * 1024, crypto_pwhash_ALG_ARGON2ID13),
                  0);
        EXPECT_EQ(key_bytes(*key), expected);
    }
}

TEST(KeyDerivation, SameInputsSameKeyOtherSaltOtherKey) {
    const Argon2id kdf = cost(64, 1, 1);
    Argon2id other_salt = kdf;
    other_salt.salt[15] ^= 1;
    auto a = core::derive_archive_key(bytes_of("pw"), kdf);
    auto b = core::derive_archive_key(bytes_of("pw"), kdf);
    auto c = core::derive_archive_key(bytes_of("pw"), other_salt);
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(key_bytes(*a), key_bytes(*b));
    EXPECT_NE(key_bytes(*a), key_bytes(*c));
}

TEST(KeyDerivation, PasswordOfFourGibibytesIsRefused) {
    // Reserved, never touched: the length alone must be refused, before the
    // library could see it cut to 32 bits.
    constexpr std::size_t size = std::size_t{1} << 32;
    auto huge = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    auto key = core::derive_archive_key(std::span<const std::uint8_t>(huge.get(), size), cost(8, 1, 1));
    ASSERT_FALSE(key.has_value());
    EXPECT_EQ(key.error().kind(), ErrorKind::Crypto);
    EXPECT_EQ(key.error().message(), "cryptography error: password is too long");
}

TEST(KeyDerivation, NewRecordsHaveDefaultCostAndFreshSalt) {
    const auto first = core::new_archive_encryption();
    const auto second = core::new_archive_encryption();
    EXPECT_EQ(first.algorithm, core::EncryptionAlgorithm::XChaCha20Poly1305);
    EXPECT_FALSE(first.manifest_authentication.has_value());
    EXPECT_EQ(first.kdf.memory_kib, 19456u);
    EXPECT_EQ(first.kdf.iterations, 2u);
    EXPECT_EQ(first.kdf.parallelism, 1u);
    EXPECT_NE(first.kdf.salt, second.kdf.salt);

    // Two archives made one after the other with one password get different keys.
    auto a = core::derive_archive_key(bytes_of("pw"), first.kdf);
    auto b = core::derive_archive_key(bytes_of("pw"), second.kdf);
    ASSERT_TRUE(a && b);
    EXPECT_NE(key_bytes(*a), key_bytes(*b));
}

// The sub-keys are checked against the b3sum tool with the context strings
// typed out here, so a changed label byte shows up as a mismatch.
TEST(KeyDerivation, SubKeysMatchB3sumDeriveKey) {
    std::array<std::uint8_t, 32> material{};
    for (std::size_t i = 0; i < material.size(); ++i) material[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const SecretKey archive_key{std::span<const std::uint8_t, 32>(material)};

    orvanta::test::TempDir dir;
    const auto key_file = dir / "material";
    orvanta::test::write_bytes(key_file, {material.begin(), material.end()});

    const auto b3sum_derive = [&](const std::string& context) {
        auto run = orvanta::test::run_program("/usr/bin/env",
                                              {"b3sum", "--derive-key", context, "--no-names", key_file.string()});
        EXPECT_EQ(run.exit_code, 0) << run.err;
        return run.out.substr(0, 64);
    };
    const std::string data_key = to_hex(key_bytes(core::derive_data_key(archive_key)));
    const std::string manifest_key = to_hex(key_bytes(core::derive_manifest_key(archive_key)));
    EXPECT_EQ(data_key, b3sum_derive("orvanta 2026-12-15 archive data key v1"));
    EXPECT_EQ(manifest_key, b3sum_derive("orvanta 2026-12-15 manifest mac key v1"));
    EXPECT_NE(data_key, manifest_key);
}

}  // namespace
