#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "orvanta/core/extraction.hpp"
#include "orvanta/core/paths/archive_path.hpp"
#include "orvanta/core/reader.hpp"
#include "orvanta/platform/file.hpp"
#include "orvanta/platform/fs.hpp"
#include "orvanta/platform/text.hpp"

namespace orvanta::core {

namespace {

// Reaches a directory entry's own folder again, from the destination and one
// checked level at a time, and applies the entry's metadata to it through its
// parent. Handles are not kept from the walk itself, since an archive may
// hold more directory entries than a process may keep open.
Result<void> apply_directory_metadata(const Directory& destination, const ManifestEntry& entry) {
    const auto components = archive_path_components(entry.path);
    if (!components) return std::unexpected(components.error());
    const std::span<const std::string_view> all(*components);
    auto parent = destination.duplicate();
    if (!parent) return std::unexpected(Error(parent.error()));
    for (const std::string_view component : all.first(all.size() - 1)) {
        Result<Directory> next = open_real_directory(*parent, platform::from_utf8(component));
        if (!next) return std::unexpected(next.error());
        *parent = std::move(*next);
    }
    return apply_entry_metadata(*parent, platform::from_utf8(all.back()), entry);
}

// The folder part of an archive path: everything before its last "/", empty
// for a top-level entry.
std::string_view folder_of(std::string_view archive_path) {
    const std::size_t slash = archive_path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : archive_path.substr(0, slash);
}

// The target of the previous file entry, kept for the next one. In manifest
// order the files of one folder follow each other, and walking down from the
// destination again would cost three system calls per level for every file.
// The open handle is the folder that was checked, so reusing it can never
// lead anywhere the walk would not.
class TargetCache {
public:
    Result<FileTarget*> target_for(Directory& root, std::string_view archive_path) {
        const std::string_view folder = folder_of(archive_path);
        if (target_ && folder == folder_) {
            // The same rules as the walk applies, before anything else.
            const auto components = archive_path_components(archive_path);
            if (!components) return std::unexpected(components.error());
            const std::string_view last = components->back();
            target_->name = platform::from_utf8(last);
            target_->utf8_name = std::string(last);
            target_->path = target_->parent.child_path(target_->name);
            return &*target_;
        }
        target_.reset();
        Result<FileTarget> made = create_parent_directories(root, archive_path);
        if (!made) return std::unexpected(made.error());
        target_ = std::move(*made);
        folder_ = std::string(folder);
        return &*target_;
    }

private:
    std::optional<FileTarget> target_;
    std::string folder_;  // archive path of target_->parent
};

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
    TargetCache targets;
    // Directory metadata waits until every file is written: a file created in
    // a folder changes the folder's time, and a read-only folder takes none.
    std::vector<const ManifestEntry*> pending_directories;
    for (const ManifestEntry& entry : manifest->entries) {
        if (entry.kind == EntryKind::Directory) {
            if (Result<Directory> made = create_entry_directories(*root, entry.path); !made) {
                return std::unexpected(made.error());
            }
            pending_directories.push_back(&entry);
            ++summary.directories;
            continue;
        }
        Result<FileTarget*> target = targets.target_for(*root, entry.path);
        if (!target) return std::unexpected(target.error());
        if (auto no_link = check_extraction_target((*target)->parent, (*target)->name); !no_link) {
            return std::unexpected(no_link.error());
        }
        if (auto extracted = extractor.extract(*archive, entry, **target, options.overwrite, *key); !extracted) {
            return std::unexpected(extracted.error());
        }
        ++summary.files;
    }

    // Deepest last-listed first, so a folder's time is set after everything
    // inside it is final.
    for (auto it = pending_directories.rbegin(); it != pending_directories.rend(); ++it) {
        if (auto applied = apply_directory_metadata(*root, **it); !applied) return std::unexpected(applied.error());
    }
    if (auto closed = archive->close(); !closed) return std::unexpected(Error(closed.error()));
    return summary;
}

}  // namespace orvanta::core
