#include "writer_listing.hpp"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>

#include "orvanta/core/paths/archive_path.hpp"
#include "orvanta/core/paths/repeated_paths.hpp"
#include "orvanta/platform/fs.hpp"

namespace orvanta::core {

namespace {

// One object still to visit: its local path and its path relative to the input's root.
struct Visit {
    NativePath local;
    NativePath relative;
    std::size_t folder = SourceTree::kNoFolder;  // position of the entry of the folder it is in
    // What the source tree keeps: the input path as given for an input, else
    // the name that was appended to the folder's local path.
    NativePath::string_type name;
    // The object queried without following a link. A child's is taken when
    // its folder is listed; a failure is only reported once the child's turn
    // comes, so that an error in an earlier sibling's subtree still comes first.
    platform::IoResult<platform::Metadata> meta;
};

// Absolute: a root, and on Windows also a drive or network prefix. A path that
// is only rooted or only drive-relative counts as relative and is refused by
// the archive path conversion.
bool is_absolute_input(const NativePath& input) { return input.is_absolute(); }

// The final name of an absolute input, ignoring trailing separators and "."
// components; none when the path is only a root or ends in "..".
std::optional<NativePath> final_name(const NativePath& input) {
    std::optional<NativePath> last;
    static const NativePath dot("."), dot_dot("..");
    for (const auto& part : input.relative_path()) {
        if (part.empty() || part == dot) continue;
        last = part;
    }
    if (last && *last == dot_dot) return std::nullopt;
    return last;
}

std::optional<std::int64_t> unix_seconds_from(const platform::Metadata& meta) {
    // Times before 1970 are not recorded.
    if (meta.modified_seconds < 0) return std::nullopt;
    return meta.modified_seconds;
}

// What the walk learns of one entry. The records are collected in chunks
// and turned into ManifestEntry records only once their number is known, so
// the entry list is allocated once at its exact size: a list grown by
// doubling holds up to twice the records it needs, and briefly the old and
// the new copy while it grows. Each chunk is freed as soon as its records are
// made, and the archive paths made then take the chunk's place.
struct Listed {
    std::int64_t modified_unix_seconds;
    std::uint64_t uncompressed_size;
    std::uint32_t path_end;  // in the chunk's paths
    EntryKind kind;
    bool has_modified;
    bool readonly;
};

struct ListedChunk {
    static constexpr std::size_t kRecords = 4096;
    static constexpr std::size_t kPathChars = 256 * 1024;
    std::vector<Listed> records;
    std::string paths;  // the archive paths of the records, back to back
};

class Listing {
public:
    void add(Listed record, std::string_view path) {
        if (chunks_.empty() || chunks_.back().records.size() == ListedChunk::kRecords ||
            chunks_.back().paths.capacity() - chunks_.back().paths.size() < path.size()) {
            ListedChunk& fresh = chunks_.emplace_back();
            fresh.records.reserve(ListedChunk::kRecords);
            fresh.paths.reserve(std::max(ListedChunk::kPathChars, path.size()));
        }
        ListedChunk& chunk = chunks_.back();
        chunk.paths.append(path);
        record.path_end = static_cast<std::uint32_t>(chunk.paths.size());
        chunk.records.push_back(record);
        ++count_;
    }

    // Every record in listing order; the listing is empty afterwards.
    std::vector<ManifestEntry> take_entries() {
        std::vector<ManifestEntry> entries;
        entries.reserve(count_);
        for (ListedChunk& chunk : chunks_) {
            std::size_t path_start = 0;
            for (const Listed& record : chunk.records) {
                ManifestEntry& entry = entries.emplace_back();
                // A copy made at its exact length, without the spare room a
                // string built piece by piece has.
                entry.path.assign(std::string_view(chunk.paths).substr(path_start, record.path_end - path_start));
                path_start = record.path_end;
                entry.kind = record.kind;
                if (record.has_modified) entry.modified_unix_seconds = record.modified_unix_seconds;
                entry.readonly = record.readonly;
                entry.executable = false;
                entry.uncompressed_size = record.uncompressed_size;
            }
            // Assigning an empty chunk would keep the text's room: a string
            // moved from a short one keeps its own buffer.
            std::vector<Listed>().swap(chunk.records);
            std::string().swap(chunk.paths);
        }
        chunks_.clear();
        count_ = 0;
        return entries;
    }

private:
    std::vector<ListedChunk> chunks_;
    std::size_t count_ = 0;
};

// Walks one input depth first. An explicit stack keeps very deep folder trees
// from exhausting the call stack; children are pushed in reverse so they are
// visited in ascending byte order.
Result<void> walk(Visit root, Listing& listing, SourceTree& sources) {
    root.meta = platform::query_metadata(root.local);
    std::vector<Visit> stack;
    stack.push_back(std::move(root));
    while (!stack.empty()) {
        Visit visit = std::move(stack.back());
        stack.pop_back();

        const auto& meta = visit.meta;
        if (!meta) return std::unexpected(Error(meta.error()));
        if (meta->is_link) continue;

        auto path = archive_path_from_local(visit.relative);
        if (!path) return std::unexpected(path.error());

        const std::optional<std::int64_t> modified = unix_seconds_from(*meta);
        Listed record{.modified_unix_seconds = modified.value_or(0),
                      .uncompressed_size = 0,
                      .path_end = 0,
                      .kind = EntryKind::File,
                      .has_modified = modified.has_value(),
                      .readonly = meta->readonly};

        if (!meta->is_directory) {
            record.uncompressed_size = meta->size;
            listing.add(record, *path);
            sources.push_back(visit.name, visit.folder);
            continue;
        }

        record.kind = EntryKind::Directory;
        const std::size_t position = sources.size();
        listing.add(record, *path);
        sources.push_back(visit.name, visit.folder);

        auto children = platform::list_directory_with_metadata(visit.local);
        if (!children) return std::unexpected(Error(children.error()));
        std::sort(children->begin(), children->end(), [](const platform::ChildEntry& a, const platform::ChildEntry& b) {
            return a.name.native() < b.name.native();
        });
        for (auto it = children->rbegin(); it != children->rend(); ++it) {
            stack.push_back({visit.local / it->name, visit.relative / it->name, position, it->name.native(),
                             std::move(it->metadata)});
        }
    }
    return {};
}

}  // namespace

NativePath SourceTree::path(std::size_t i) const {
    std::vector<std::size_t> chain;  // from the entry up to its input
    for (std::size_t at = i; at != kNoFolder; at = folders_[at]) chain.push_back(at);
    NativePath joined(names_[chain.back()]);
    for (auto it = std::next(chain.rbegin()); it != chain.rend(); ++it) joined /= NativePath(names_[*it]);
    return joined;
}

Result<PendingList> list_inputs(const std::vector<NativePath>& inputs) {
    if (inputs.empty()) return std::unexpected(Error::invalid_archive("at least one input path is required"));

    PendingList pending;
    Listing listing;
    for (const auto& input : inputs) {
        Visit root{input, input, SourceTree::kNoFolder, input.native(), {}};
        if (is_absolute_input(input)) {
            auto name = final_name(input);
            if (!name) return std::unexpected(Error::missing_file_name(input));
            root.relative = *name;
        } else if (auto checked = archive_path_from_local(input); !checked) {
            // A relative input is stored under its own path, so it must be a safe one.
            return std::unexpected(checked.error());
        }
        if (auto walked = walk(std::move(root), listing, pending.sources); !walked) {
            return std::unexpected(walked.error());
        }
    }

    pending.entries = listing.take_entries();
    if (auto repeated = first_repeated_path(pending.entries)) {
        return std::unexpected(Error::duplicate_entry_path(pending.entries[*repeated].path));
    }
    return pending;
}

}  // namespace orvanta::core
