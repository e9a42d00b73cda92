// Writes seed inputs for the fuzz targets: encoded manifests into
// <folder>/fuzz_decode_manifest and whole archives into
// <folder>/fuzz_open_archive_bytes.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "orvanta/core/format/container.hpp"

using namespace orvanta::core;
namespace fs = std::filesystem;

namespace {

class VectorWriter final : public orvanta::platform::ByteWriter {
public:
    orvanta::platform::IoResult<std::size_t> write(orvanta::platform::Bytes data) override {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return data.size();
    }
    std::vector<std::uint8_t> bytes;
};

std::vector<Manifest> sample_manifests() {
    ManifestEntry directory;
    directory.path = "docs";
    directory.kind = EntryKind::Directory;
    directory.modified_unix_seconds = 1700000000;

    ManifestEntry file;
    file.path = "docs/r\xC3\xA9sum\xC3\xA9.txt";
    file.modified_unix_seconds = -1;
    file.readonly = true;
    file.uncompressed_size = 4294967296;
    file.compressed_size = 24;
    file.offset = 16;
    file.compression = Compression::Xz;
    file.checksum.emplace();
    for (std::size_t i = 0; i < file.checksum->size(); ++i) (*file.checksum)[i] = static_cast<std::uint8_t>(i * 9);

    Manifest plain;
    plain.entries = {directory, file};

    Manifest encrypted = plain;
    ArchiveEncryption encryption;
    encryption.kdf.salt.fill(0x2A);
    encryption.kdf.memory_kib = 19456;
    encryption.kdf.iterations = 2;
    encryption.kdf.parallelism = 1;
    encryption.manifest_authentication.emplace();
    encryption.manifest_authentication->fill(0xEE);
    encrypted.encryption = encryption;
    encrypted.entries[1].encryption.emplace();
    encrypted.entries[1].encryption->nonce_prefix.fill(0x11);

    return {Manifest{}, plain, encrypted};
}

bool write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seed_corpus <folder>\n");
        return 2;
    }
    const fs::path root = argv[1];
    fs::create_directories(root / "fuzz_decode_manifest");
    fs::create_directories(root / "fuzz_open_archive_bytes");
    int n = 0;
    for (const auto& manifest : sample_manifests()) {
        auto encoded = encode_manifest(manifest);
        if (!encoded) return 1;
        VectorWriter archive;
        archive.bytes.push_back(0);  // the fuzz target's mode byte: keep the checksum as written
        if (!write_header(archive)) return 1;
        const std::vector<std::uint8_t> data(manifest.entries.size() * 24, 0x5A);
        archive.bytes.insert(archive.bytes.end(), data.begin(), data.end());
        ArchiveFooter footer{archive.bytes.size() - 1, encoded->size(), blake3(*encoded)};
        archive.bytes.insert(archive.bytes.end(), encoded->begin(), encoded->end());
        if (!write_footer(archive, footer)) return 1;
        const auto name = "seed" + std::to_string(n++);
        if (!write_file(root / "fuzz_decode_manifest" / name, *encoded) ||
            !write_file(root / "fuzz_open_archive_bytes" / name, archive.bytes)) {
            return 1;
        }
    }
    return 0;
}
