// Writes seed inputs for the fuzz targets into <folder>/<target>: encoded
// manifests for fuzz_decode_manifest; archives made by hand and archives made
// by the archive writer (plain and encrypted, zstd and xz) for
// fuzz_open_archive_bytes and fuzz_extract_archive; sealed frames of the
// reference text for fuzz_frame_opener.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "orvanta/core/format/container.hpp"
#include "orvanta/core/writer.hpp"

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

std::vector<std::uint8_t> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A small tree with a folder, a subfolder, an empty file, text that
// compresses well and noise that spans two encrypted frames.
void make_tree(const fs::path& root) {
    fs::create_directories(root / "docs" / "sub");
    std::ofstream(root / "docs" / "a.txt") << "alpha\n";
    std::ofstream(root / "docs" / "empty.txt");
    std::ofstream text(root / "docs" / "sub" / "b.txt");
    for (int i = 0; i < 200; ++i) text << "line " << i << " of a text that repeats itself\n";
    text.close();
    std::ofstream noise(root / "noise.bin", std::ios::binary);
    std::uint32_t state = 12345;
    for (int i = 0; i < 70000; ++i) {
        state = state * 1103515245 + 12345;
        noise.put(static_cast<char>(state >> 16));
    }
}

// Archives written by the archive writer, each preceded by the mode byte of
// the extraction target (which the open target reads as its own mode byte).
bool write_archive_seeds(const fs::path& root) {
    const fs::path work = fs::temp_directory_path() / ("orvanta-seeds-" + std::to_string(::getpid()));
    fs::remove_all(work);
    make_tree(work / "tree");
    struct Variant {
        const char* name;
        Compression compression;
        bool encrypted;
        std::vector<fs::path> inputs;
    };
    const Variant variants[] = {
        {"plain-zstd", Compression::Zstd, false, {work / "tree" / "docs"}},
        {"plain-xz", Compression::Xz, false, {work / "tree" / "docs", work / "tree" / "noise.bin"}},
        {"encrypted-zstd", Compression::Zstd, true, {work / "tree" / "docs"}},
        {"encrypted-xz-noise", Compression::Xz, true, {work / "tree" / "docs", work / "tree" / "noise.bin"}},
    };
    bool ok = true;
    for (const auto& v : variants) {
        WriteOptions options;
        options.compression = v.compression;
        if (v.encrypted) options.password.emplace(orvanta::fuzz::kArchivePassword);
        const fs::path archive = work / (std::string(v.name) + ".orv");
        auto written = create_archive(archive, v.inputs, std::move(options));
        if (!written) {
            std::fprintf(stderr, "writer failed for %s: %s\n", v.name, written.error().message().c_str());
            ok = false;
            continue;
        }
        const auto bytes = read_file(archive);
        // Mode 0 keeps the archive as written; mode 3 lets the extraction
        // target repair checksum and authentication after a mutation.
        for (const std::uint8_t mode : {0, 3}) {
            std::vector<std::uint8_t> seed{mode};
            seed.insert(seed.end(), bytes.begin(), bytes.end());
            const auto name = std::string(v.name) + "-" + std::to_string(mode);
            ok = write_file(root / "fuzz_extract_archive" / name, seed) &&
                 write_file(root / "fuzz_open_archive_bytes" / name, seed) && ok;
        }
    }
    fs::remove_all(work);
    return ok;
}

// Sealings of the reference text's prefixes: none, one byte, a short frame,
// exactly one frame, one frame and a byte, and all three frames.
bool write_frame_seeds(const fs::path& root) {
    const auto& text = orvanta::fuzz::frame_reference_plaintext();
    const std::size_t lengths[] = {0, 1, 100, kFramePlaintextSize, kFramePlaintextSize + 1, text.size()};
    bool ok = true;
    for (const std::size_t n : lengths) {
        VectorWriter stored;
        stored.bytes.push_back(0);  // the target's read-size byte
        FrameSealer sealer(stored, orvanta::fuzz::frame_key(), orvanta::fuzz::frame_nonce_prefix(),
                           orvanta::fuzz::frame_associated_data());
        if (!orvanta::platform::write_all(sealer, {text.data(), n}) || !sealer.finish()) return false;
        ok = write_file(root / "fuzz_frame_opener" / ("sealed-" + std::to_string(n)), stored.bytes) && ok;
    }
    return ok;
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
    fs::create_directories(root / "fuzz_extract_archive");
    fs::create_directories(root / "fuzz_frame_opener");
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
    if (!write_archive_seeds(root) || !write_frame_seeds(root)) return 1;
    return 0;
}
