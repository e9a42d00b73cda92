#include "writer_listing.hpp"

#include <algorithm>
#include <string>

#include "orvanta/core/paths/archive_path.hpp"
#include "orvanta/core/paths/archive_path_set.hpp"
#include "orvanta/platform/fs.hpp"

namespace orvanta::core {

namespace {

// One object still to visit: its local path and its path relative to the input's root.
struct Visit {
    NativePath local;
    NativePath relative;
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

// Walks one input depth first. An explicit stack keeps very deep folder trees
// from exhausting the call stack; children are pushed in reverse so they are
// visited in ascending byte order.
Result<void> walk(Visit root, PendingList& out) {
    std::vector<Visit> stack;
    stack.push_back(std::move(root));
    while (!stack.empty()) {
        Visit visit = std::move(stack.back());
        stack.pop_back();

        auto meta = platform::query_metadata(visit.local);
        if (!meta) return std::unexpected(Error(meta.error()));
        if (meta->is_link) continue;

        auto path = archive_path_from_local(visit.relative);
        if (!path) return std::unexpected(path.error());

        ManifestEntry entry;
        entry.path = std::move(*path);
        entry.modified_unix_seconds = unix_seconds_from(*meta);
        entry.readonly = meta->readonly;
        entry.executable = false;

        if (!meta->is_directory) {
            entry.kind = EntryKind::File;
            entry.uncompressed_size = meta->size;
            out.entries.push_back(std::move(entry));
            out.sources.push_back(visit.local.native());
            continue;
        }

        entry.kind = EntryKind::Directory;
        out.entries.push_back(std::move(entry));
        out.sources.emplace_back();

        auto children = platform::list_directory(visit.local);
        if (!children) return std::unexpected(Error(children.error()));
        std::sort(children->begin(), children->end(),
                  [](const NativePath& a, const NativePath& b) { return a.native() < b.native(); });
        for (auto it = children->rbegin(); it != children->rend(); ++it) {
            stack.push_back({visit.local / *it, visit.relative / *it});
        }
    }
    return {};
}

}  // namespace

Result<PendingList> list_inputs(const std::vector<NativePath>& inputs) {
    if (inputs.empty()) return std::unexpected(Error::invalid_archive("at least one input path is required"));

    PendingList pending;
    for (const auto& input : inputs) {
        Visit root{input, input};
        if (is_absolute_input(input)) {
            auto name = final_name(input);
            if (!name) return std::unexpected(Error::missing_file_name(input));
            root.relative = *name;
        } else if (auto checked = archive_path_from_local(input); !checked) {
            // A relative input is stored under its own path, so it must be a safe one.
            return std::unexpected(checked.error());
        }
        if (auto walked = walk(std::move(root), pending); !walked) return std::unexpected(walked.error());
    }

    ArchivePathSet seen;
    seen.reserve(pending.entries.size());
    for (const auto& entry : pending.entries) {
        if (auto inserted = seen.insert(entry.path); !inserted) return std::unexpected(inserted.error());
    }
    return pending;
}

}  // namespace orvanta::core
