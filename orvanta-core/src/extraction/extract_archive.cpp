#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "directory_chain.hpp"
#include "orvanta/core/extraction.hpp"
#include "orvanta/core/paths/archive_path.hpp"
#include "orvanta/core/reader.hpp"
#include "orvanta/platform/file.hpp"
#include "orvanta/platform/fs.hpp"
#include "orvanta/platform/text.hpp"

namespace orvanta::core {

namespace {

// The folder part of an archive path: everything before its last "/", empty
// for a top-level entry.
std::string_view folder_of(std::string_view archive_path) {
    const std::size_t slash = archive_path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : archive_path.substr(0, slash);
}

// The target of the previous file entry, kept for the next one: in manifest
// order the files of one folder follow each other. A new folder is reached
// through the chain of open folders, which walks only the levels that differ.
class TargetCache {
public:
    explicit TargetCache(DirectoryChain& chain) : chain_(chain) {}

    Result<FileTarget*> target_for(std::string_view archive_path) {
        // The same rules as the walk applies, before anything else.
        const auto components = archive_path_components(archive_path);
        if (!components) return std::unexpected(components.error());
        const std::string_view last = components->back();
        const std::string_view folder = folder_of(archive_path);
        if (!target_ || folder != folder_) {
            target_.reset();
            const std::span<const std::string_view> all(*components);
            Result<Directory*> parent = chain_.ensure(all.first(all.size() - 1));
            if (!parent) return std::unexpected(parent.error());
            auto own = (*parent)->duplicate();
            if (!own) return std::unexpected(Error(own.error()));
            target_.emplace(FileTarget{std::move(*own), {}, {}, {}});
            folder_ = std::string(folder);
        }
        target_->name = platform::from_utf8(last);
        target_->utf8_name = std::string(last);
        target_->path = target_->parent.child_path(target_->name);
        return &*target_;
    }

private:
    DirectoryChain& chain_;
    std::optional<FileTarget> target_;
    std::string folder_;  // archive path of target_->parent
};

// All levels of a directory entry, down to its own folder.
Result<void> create_directory_entry(DirectoryChain& chain, std::string_view archive_path) {
    const auto components = archive_path_components(archive_path);
    if (!components) return std::unexpected(components.error());
    if (Result<Directory*> made = chain.ensure(*components); !made) return std::unexpected(made.error());
    return {};
}

// Reaches a directory entry's own folder again, each level checked as it is
// first opened, and applies the entry's metadata to it through its parent.
Result<void> apply_directory_metadata(DirectoryChain& chain, const ManifestEntry& entry) {
    const auto components = archive_path_components(entry.path);
    if (!components) return std::unexpected(components.error());
    const std::span<const std::string_view> all(*components);
    Result<Directory*> parent = chain.open(all.first(all.size() - 1));
    if (!parent) return std::unexpected(parent.error());
    return apply_entry_metadata(**parent, platform::from_utf8(all.back()), entry);
}

}  // namespace

Result<ExtractSummary> extract_archive(const NativePath& archive_path, const NativePath& destination,
                                       ExtractOptions options) {
    if (auto created = platform::create_directories(destination); !created) {
        return std::unexpected(Error(created.error()));
    }
    Result<Directory> root = open_destination(destination);
    if (!root) return std::unexpected(root.error());

    auto archive = platform::File::open_read(archive_path);
    if (!archive) return std::unexpected(Error(archive.error()));
    Result<Manifest> manifest = open_archive(*archive);
    if (!manifest) return std::unexpected(manifest.error());
    // The password is needed only until the key is derived.
    Result<std::optional<SecretKey>> key = unlock_archive(*manifest, options.password);
    options.password.reset();
    if (!key) return std::unexpected(key.error());

    ExtractSummary summary;
    EntryExtractor extractor;
    // Read once, from the archive that is open, and handed on to every file.
    extractor.carry_zone_mark(platform::read_zone_mark(*archive));
    DirectoryChain chain(*root);
    TargetCache targets(chain);
    // Directory metadata waits until every file is written: a file created in
    // a folder changes the folder's time, and a read-only folder takes none.
    std::vector<const ManifestEntry*> pending_directories;
    for (const ManifestEntry& entry : manifest->entries) {
        if (entry.kind == EntryKind::Directory) {
            if (auto made = create_directory_entry(chain, entry.path); !made) return std::unexpected(made.error());
            pending_directories.push_back(&entry);
            ++summary.directories;
            continue;
        }
        Result<FileTarget*> target = targets.target_for(entry.path);
        if (!target) return std::unexpected(target.error());
        auto existing = query_extraction_target((*target)->parent, (*target)->name);
        if (!existing) return std::unexpected(existing.error());
        if (auto extracted = extractor.extract_at(*archive, entry, **target, options.overwrite, *key, *existing);
            !extracted) {
            return std::unexpected(extracted.error());
        }
        ++summary.files;
    }

    // Deepest last-listed first, so a folder's time is set after everything
    // inside it is final.
    for (auto it = pending_directories.rbegin(); it != pending_directories.rend(); ++it) {
        if (auto applied = apply_directory_metadata(chain, **it); !applied) return std::unexpected(applied.error());
    }
    if (auto closed = archive->close(); !closed) return std::unexpected(Error(closed.error()));
    return summary;
}

}  // namespace orvanta::core
