#pragma once
// Archives built by hand from the format, codec and crypto pieces, so that a
// test can give an entry any field it likes (a wrong size, no checksum, a
// hostile path), and sandboxes that check what an extraction left behind.

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "orvanta/core/error.hpp"
#include "orvanta/core/extraction.hpp"
#include "orvanta/core/format/manifest.hpp"
#include "orvanta/core/secret.hpp"
#include "orvanta/platform/stream.hpp"
#include "support/test_support.hpp"

namespace orvanta::test {

using core::Compression;
using core::Error;
using core::ErrorKind;
using core::Manifest;
using core::ManifestEntry;

// Collects everything written to it.
class VectorWriter final : public platform::ByteWriter {
public:
    [[nodiscard]] platform::IoResult<std::size_t> write(platform::Bytes data) override {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return data.size();
    }
    std::vector<std::uint8_t> bytes;
};

[[nodiscard]] std::vector<std::uint8_t> as_bytes(std::string_view text);
// Deterministic bytes that compress poorly.
[[nodiscard]] std::string noise(std::size_t size, std::uint32_t seed);

// The archive cost used by hand-built encrypted archives: the smallest
// Argon2id accepts, so tests do not spend time deriving keys.
inline constexpr std::uint32_t kCheapMemoryKib = 8;

class ArchiveBuilder {
public:
    explicit ArchiveBuilder(Compression compression = Compression::Zstd, std::optional<std::int32_t> level = {})
        : compression_(compression), level_(level) {}

    // Every file added from now on is sealed under a key from this password.
    ArchiveBuilder& encrypt(std::string_view password);

    // A file entry whose stored data is content compressed (and sealed); the
    // reference stays valid for the builder's life, so a test can still
    // change any field (the stored data is not redone).
    ManifestEntry& add_file(std::string path, std::string_view content);
    ManifestEntry& add_directory(std::string path);
    // A file entry with these exact stored bytes, declared as content would be.
    ManifestEntry& add_stored(std::string path, std::vector<std::uint8_t> stored, std::string_view content);

    // The manifest as it will be stored (authenticated when encrypted).
    [[nodiscard]] Manifest manifest() const;
    // The whole archive. tamper runs after authentication and before encoding,
    // so the footer checksum matches whatever it changed.
    [[nodiscard]] std::vector<std::uint8_t> bytes(const std::function<void(Manifest&)>& tamper = {}) const;
    void write(const fs::path& path, const std::function<void(Manifest&)>& tamper = {}) const;

    // Header and entry data, to damage stored bytes in place.
    [[nodiscard]] std::vector<std::uint8_t>& data() { return data_; }

private:
    Compression compression_;
    std::optional<std::int32_t> level_;
    std::vector<std::uint8_t> data_ = initial_data();
    std::deque<ManifestEntry> entries_;
    std::optional<core::ArchiveEncryption> encryption_;
    std::optional<core::SecretKey> key_;

    static std::vector<std::uint8_t> initial_data();
};

// A folder holding the archive, the destination "dest" and a folder
// "outside" with a sentinel file, which no extraction may touch.
class Sandbox {
public:
    Sandbox();
    [[nodiscard]] const fs::path& root() const { return dir_.path(); }
    [[nodiscard]] fs::path dest() const { return dir_ / "dest"; }
    [[nodiscard]] fs::path outside() const { return dir_ / "outside"; }
    [[nodiscard]] fs::path archive() const { return dir_ / "in.orv"; }

    // Writes the archive and extracts it into dest.
    core::Result<core::ExtractSummary> extract(const ArchiveBuilder& builder, bool overwrite = false,
                                               std::optional<std::string> password = std::nullopt);
    core::Result<core::ExtractSummary> extract_written(bool overwrite = false,
                                                       std::optional<std::string> password = std::nullopt);

    // Everything below root except dest is as it was before the extraction,
    // and no temporary file is left anywhere in dest.
    void expect_contained() const;

private:
    TempDir dir_;
    std::map<std::string, std::string> before_;
    bool archive_written_ = false;
};

// Every object below root (links not followed): relative path -> kind and
// content ("file:<bytes>", "dir", "link:<target>"), skipping the subtree skip.
[[nodiscard]] std::map<std::string, std::string> snapshot(const fs::path& root, const fs::path& skip = {});
// Relative paths of every name below root that looks like an extraction's
// temporary file (".<name>.orvanta-<pid>-<n>.tmp").
[[nodiscard]] std::vector<std::string> temporary_files(const fs::path& root);

// The exact message an error shows, for compact expectations.
[[nodiscard]] std::string message_of(const core::Result<core::ExtractSummary>& result);

}  // namespace orvanta::test
