#include "orvanta/core/writer.hpp"

#include "orvanta/core/buffered_writer.hpp"
#include "orvanta/core/crypto/frames.hpp"
#include "orvanta/core/crypto/key_derivation.hpp"
#include "orvanta/core/crypto/manifest_protection.hpp"
#include "orvanta/core/format/container.hpp"
#include "orvanta/core/hash/blake3.hpp"
#include "orvanta/core/hash/entry_compressor.hpp"
#include "orvanta/core/source_prefetcher.hpp"
#include "orvanta/platform/file.hpp"
#include "orvanta/platform/system.hpp"
#include "writer_listing.hpp"

namespace orvanta::core {

namespace {

using platform::File;

// Everything the second phase needs while it writes one archive.
struct ArchiveSink {
    File file;
    BufferedWriter out;
    explicit ArchiveSink(File f) : file(std::move(f)), out(file) {}
    ArchiveSink(const ArchiveSink&) = delete;
    ArchiveSink& operator=(const ArchiveSink&) = delete;
    // The archive's current position: everything written so far, buffered or not.
    [[nodiscard]] std::uint64_t position() const { return out.accepted(); }
};

Result<File> create_output(const NativePath& output) {
    auto file = File::create_new(output);
    if (file) return std::move(*file);
    if (file.error().kind() == platform::IoErrorKind::AlreadyExists) {
        return std::unexpected(Error::output_path_exists(output));
    }
    return std::unexpected(Error(file.error()));
}

// What the writing loop keeps from one file entry to the next.
struct EntryWriters {
    const SecretKey* key = nullptr;      // present for an encrypted archive
    EntryCompressor compressor;
    std::optional<FrameSealer> sealer;   // made at the first file entry of an encrypted archive
};

// Compresses (and, with a key, seals) one file entry's content at the
// archive's current position and completes the entry's record.
Result<void> write_file_entry(ManifestEntry& entry, SourcePrefetcher& sources, const WriteOptions& options,
                              EntryWriters& writers, ArchiveSink& sink) {
    entry.offset = sink.position();
    entry.compression = options.compression;

    auto opened = sources.next_file();
    if (!opened) return std::unexpected(Error(opened.error()));
    const SourceContent source = *opened;
    // Content read ahead comes hashed already; a file opened in its turn is
    // hashed by the compressor.
    auto compress_into = [&](platform::ByteWriter& destination) {
        return source.hashed
                   ? writers.compressor.compress(options.compression, options.level, *source.hashed, destination)
                   : writers.compressor.compress(options.compression, options.level, *source.plain, destination);
    };

    Result<CompressedEntry> compressed = CompressedEntry{};
    const SecretKey* key = writers.key;
    if (key == nullptr) {
        compressed = compress_into(sink.out);
    } else {
        const NoncePrefix prefix = platform::random_16();
        // The associated data binds the size seen while listing; the check
        // below keeps it equal to what is recorded.
        if (writers.sealer) {
            writers.sealer->restart(prefix, entry_associated_data(entry));
        } else {
            writers.sealer.emplace(sink.out, *key, prefix, entry_associated_data(entry));
        }
        FrameSealer& sealer = *writers.sealer;
        compressed = compress_into(sealer);
        if (compressed) {
            if (auto finished = sealer.finish(); !finished) return std::unexpected(Error(finished.error()));
        }
        entry.encryption = EntryEncryption{prefix};
    }
    if (!compressed) return std::unexpected(compressed.error());

    if (key != nullptr && compressed->count != entry.uncompressed_size) {
        // Such an entry could never be opened: refuse it rather than store it.
        return std::unexpected(
            Error::invalid_archive("file `" + entry.path + "` changed size while it was archived"));
    }
    entry.compressed_size = sink.position() - entry.offset;
    entry.uncompressed_size = compressed->count;
    entry.checksum = compressed->checksum;
    return {};
}

// Passes the manifest on into the archive and hashes and counts it on the
// way, so the footer is known without the encoding ever being held whole.
class ManifestOutput final : public platform::ByteWriter {
public:
    explicit ManifestOutput(platform::ByteWriter& out) : out_(out) {}
    [[nodiscard]] platform::IoResult<std::size_t> write(platform::Bytes data) override {
        auto written = out_.write(data);
        if (written) {
            hasher_.update(data.first(*written));
            length_ += *written;
        }
        return written;
    }
    [[nodiscard]] std::uint64_t length() const { return length_; }
    [[nodiscard]] Digest checksum() const { return hasher_.finalize(); }

private:
    platform::ByteWriter& out_;
    Blake3Hasher hasher_;
    std::uint64_t length_ = 0;
};

Result<void> write_manifest_and_footer(const Manifest& manifest, ArchiveSink& sink) {
    ArchiveFooter footer;
    footer.manifest_offset = sink.position();
    ManifestOutput output(sink.out);
    if (auto encoded = encode_manifest_to(manifest, output); !encoded) return encoded;
    footer.manifest_length = output.length();
    footer.manifest_checksum = output.checksum();
    if (auto w = write_footer(sink.out, footer); !w) return w;
    if (auto f = sink.out.flush(); !f) return std::unexpected(Error(f.error()));
    if (auto c = sink.file.close(); !c) return std::unexpected(Error(c.error()));
    return {};
}

}  // namespace

Result<Manifest> create_archive(const NativePath& output, const std::vector<NativePath>& inputs,
                                WriteOptions options) {
    // The password is held only for this call; SecretBytes wipes it on return.
    const std::optional<SecretBytes> password = std::move(options.password);

    auto pending = list_inputs(inputs);
    if (!pending) return std::unexpected(pending.error());

    auto file = create_output(output);
    if (!file) return std::unexpected(file.error());
    ArchiveSink sink(std::move(*file));
    if (auto h = write_header(sink.out); !h) return std::unexpected(h.error());

    // The pending records become the manifest's entry list in place; each
    // file's record is completed when its turn comes.
    Manifest manifest;
    manifest.version = 1;
    manifest.entries = std::move(pending->entries);
    std::optional<SecretKey> key;
    {
        // The files are read ahead from here on, also while the key is derived.
        // The reading thread looks only at the entries' kinds, which stay as listed.
        std::size_t next_source = 0;
        SourcePrefetcher sources([&]() -> std::optional<NativePath> {
            while (next_source < manifest.entries.size()) {
                const std::size_t i = next_source++;
                if (manifest.entries[i].kind == EntryKind::File) return pending->source(i);
            }
            return std::nullopt;
        });

        if (password) {
            manifest.encryption = new_archive_encryption();
            auto derived = derive_archive_key(password->bytes(), manifest.encryption->kdf);
            if (!derived) return std::unexpected(derived.error());
            key = std::move(*derived);
        }

        EntryWriters writers;
        writers.key = key ? &*key : nullptr;
        for (ManifestEntry& entry : manifest.entries) {
            if (entry.kind != EntryKind::File) continue;
            if (auto w = write_file_entry(entry, sources, options, writers, sink); !w) return std::unexpected(w.error());
        }
    }
    // The reading thread, the source paths, the codec state and the sealer are
    // gone before the manifest is encoded, when memory use is at its highest.
    pending->release_sources();

    if (key) {
        if (auto a = authenticate_manifest(manifest, *key); !a) return std::unexpected(a.error());
    }
    if (auto w = write_manifest_and_footer(manifest, sink); !w) return std::unexpected(w.error());
    return manifest;
}

}  // namespace orvanta::core
