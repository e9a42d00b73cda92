/*
 * Builds archive bytes by hand for engine tests and inspects what an extraction left behind.
 * ArchiveBuilder collects the header and each entry's stored bytes in data_, along with the
 * entries, optionally under a derived key. bytes() then authenticates the manifest, lets a tamper
 * hook change it, and appends the encoded manifest and the footer. Sandbox writes such an archive,
 * snapshots everything outside the destination, and runs extract_archive. Later it compares that
 * snapshot and looks for leftover temporary files.
 */
#include "engine_fixtures.hpp"

#include <gtest/gtest.h>

#include <random>
#include <regex>
#include <stdexcept>

#include "orvanta/core/crypto/frames.hpp"
#include "orvanta/core/crypto/key_derivation.hpp"
#include "orvanta/core/crypto/manifest_protection.hpp"
#include "orvanta/core/format/container.hpp"
#include "orvanta/core/hash/blake3.hpp"
#include "orvanta/core/hash/entry_compressor.hpp"
#include "orvanta/platform/memory_reader.hpp"
#include "orvanta/platform/system.hpp"

namespace orvanta::test {

namespace {

// A failed Result becomes an exception carrying what and the error message, so a broken fixture
// stops the test instead of yielding a half-built archive.
template <class T>
T must(core::Result<T> result, const char* what) {
    if (!result) throw std::runtime_error(std::string(what) + ": " + result.error().message());
    return std::move(*result);
}

void must(core::Result<void> result, const char* what) {
    if (!result) throw std::runtime_error(std::string(what) + ": " + result.error().message());
}

}  // namespace

std::vector<std::uint8_t> as_bytes(std::string_view text) { return {text.begin(), text.end()}; }

std::string noise(std::size_t size, std::uint32_t seed) {
    // A fixed seed gives the same bytes on every run. Each byte is the low eight bits of one draw.
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (auto& c : out) c = static_cast<char>(gen() & 0xFF);
    return out;
}

std::vector<std::uint8_t> ArchiveBuilder::initial_data() {
    const auto header = core::header_bytes();
    // Entry data follows the header, so offsets taken from data_.size() are positions in the final
    // file.
    return {header.begin(), header.end()};
}

ArchiveBuilder& ArchiveBuilder::encrypt(std::string_view password) {
    core::ArchiveEncryption encryption = core::new_archive_encryption();
    // Minimal memory, one iteration and one lane keep key derivation cheap.
    encryption.kdf.memory_kib = kCheapMemoryKib;
    encryption.kdf.iterations = 1;
    encryption.kdf.parallelism = 1;
    // Only entries added after this call are encrypted, because add_file checks key_ when it runs.
    // The manifest carries the encryption settings either way.
    key_ = must(core::derive_archive_key(as_bytes(password), encryption.kdf), "derive key");
    encryption_ = encryption;
    return *this;
}

ManifestEntry& ArchiveBuilder::add_file(std::string path, std::string_view content) {
    ManifestEntry entry;
    entry.path = std::move(path);
    entry.kind = core::EntryKind::File;
    entry.modified_unix_seconds = 1700000000;
    entry.compression = compression_;
    entry.uncompressed_size = content.size();
    entry.offset = data_.size();

    platform::MemoryReader source(as_bytes(content));
    VectorWriter stored;
    core::CompressedEntry compressed;
    if (key_) {
        entry.encryption = core::EntryEncryption{platform::random_16()};
        // The associated data comes from the entry as filled so far, before the checksum and
        // compressed size are set.
        core::FrameSealer sealer(stored, *key_, entry.encryption->nonce_prefix, core::entry_associated_data(entry));
        compressed = must(core::compress_entry(compression_, level_, source, sealer), "compress");
        // Everything pending must reach stored before its size is taken below.
        if (auto finished = sealer.finish(); !finished) throw std::runtime_error("seal: " + finished.error().message());
    } else {
        compressed = must(core::compress_entry(compression_, level_, source, stored), "compress");
    }
    entry.checksum = compressed.checksum;
    entry.compressed_size = stored.bytes.size();
    data_.insert(data_.end(), stored.bytes.begin(), stored.bytes.end());
    return entries_.emplace_back(std::move(entry));
}

ManifestEntry& ArchiveBuilder::add_stored(std::string path, std::vector<std::uint8_t> stored, std::string_view content) {
    ManifestEntry entry;
    entry.path = std::move(path);
    entry.kind = core::EntryKind::File;
    entry.compression = compression_;
    entry.uncompressed_size = content.size();
    // The checksum comes from content, while stored is used verbatim. This lets a test build an
    // entry whose data disagrees with its checksum or size.
    entry.checksum = core::blake3(as_bytes(content));
    entry.offset = data_.size();
    entry.compressed_size = stored.size();
    data_.insert(data_.end(), stored.begin(), stored.end());
    return entries_.emplace_back(std::move(entry));
}

ManifestEntry& ArchiveBuilder::add_directory(std::string path) {
    ManifestEntry entry;
    entry.path = std::move(path);
    entry.kind = core::EntryKind::Directory;
    entry.modified_unix_seconds = 1600000000;
    return entries_.emplace_back(std::move(entry));
}

Manifest ArchiveBuilder::manifest() const {
    Manifest manifest;
    manifest.encryption = encryption_;
    manifest.entries.assign(entries_.begin(), entries_.end());
    // Authentication covers the untampered manifest.
    if (key_) must(core::authenticate_manifest(manifest, *key_), "authenticate");
    return manifest;
}

std::vector<std::uint8_t> ArchiveBuilder::bytes(const std::function<void(Manifest&)>& tamper) const {
    Manifest manifest = this->manifest();
    // The hook runs after authentication but before encoding. The footer hash therefore matches
    // the tampered manifest, while its authentication may not.
    if (tamper) tamper(manifest);
    const auto encoded = must(core::encode_manifest(manifest), "encode");
    std::vector<std::uint8_t> out = data_;
    // Layout: data_ (header and entry data), then the encoded manifest, then the footer. The
    // footer holds the manifest's offset (out.size() before appending), its length and its BLAKE3
    // hash.
    const core::ArchiveFooter footer{out.size(), encoded.size(), core::blake3(encoded)};
    out.insert(out.end(), encoded.begin(), encoded.end());
    const auto footer_bytes = core::footer_bytes(footer);
    out.insert(out.end(), footer_bytes.begin(), footer_bytes.end());
    return out;
}

void ArchiveBuilder::write(const fs::path& path, const std::function<void(Manifest&)>& tamper) const {
    write_bytes(path, bytes(tamper));
}

Sandbox::Sandbox() {
    // These give the snapshot real content to compare, so a write outside the destination shows
    // up.
    fs::create_directories(outside() / "inner");
    write_file(outside() / "sentinel.txt", "must stay as it is");
}

core::Result<core::ExtractSummary> Sandbox::extract(const ArchiveBuilder& builder, bool overwrite,
                                                    std::optional<std::string> password) {
    builder.write(archive());
    archive_written_ = true;
    return extract_written(overwrite, std::move(password));
}

core::Result<core::ExtractSummary> Sandbox::extract_written(bool overwrite, std::optional<std::string> password) {
    // The snapshot is taken right before extraction and skips dest, so only changes elsewhere
    // under root count.
    before_ = snapshot(root(), dest());
    core::ExtractOptions options;
    if (password) options.password = core::SecretBytes(*password);
    options.overwrite = overwrite;
    return core::extract_archive(archive(), dest(), std::move(options));
}

void Sandbox::expect_contained() const {
    EXPECT_EQ(snapshot(root(), dest()), before_) << "something changed outside the destination";
    if (fs::exists(dest())) {
        EXPECT_EQ(temporary_files(dest()), std::vector<std::string>{});
    }
}

std::map<std::string, std::string> snapshot(const fs::path& root, const fs::path& skip) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& p = it->path();
        if (!skip.empty() && p == skip) {
            // The whole destination subtree is skipped, not just its own entry. An empty skip
            // skips nothing.
            it.disable_recursion_pending();
            continue;
        }
        const std::string rel = fs::relative(p, root).generic_string();
        if (it->is_symlink()) {
            // Links are recorded by their target text and are not followed, so repointing a link
            // counts as a change.
            out[rel] = "link:" + fs::read_symlink(p).string();
        } else if (it->is_directory()) {
            out[rel] = "dir";
        } else {
            out[rel] = "file:" + read_file(p);
        }
    }
    return out;
}

std::vector<std::string> temporary_files(const fs::path& root) {
    // Matches a name that starts with a dot and ends in ".orvanta-", two digit runs joined by '-',
    // then ".tmp".
    static const std::regex pattern(R"(^\..*\.orvanta-[0-9]+-[0-9]+\.tmp$)");
    std::vector<std::string> found;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (std::regex_match(it->path().filename().string(), pattern)) {
            found.push_back(fs::relative(it->path(), root).generic_string());
        }
    }
    return found;
}

std::string message_of(const core::Result<core::ExtractSummary>& result) {
    // Returns "success" or the error message as one comparable string.
    return result ? std::string("success") : result.error().message();
}

}  // namespace orvanta::test
