#pragma once
// The duplicate rule: archive paths compared as exact byte strings, so
// Docs/a.txt and docs/a.txt are different paths.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>

#include "orvanta/core/error.hpp"
#include "orvanta/core/format/manifest.hpp"

namespace orvanta::core {

// Holds views of the paths it is given, not copies: a set over every entry of
// a large manifest would otherwise double the memory of its paths. Each text
// must stay in place while the set is in use, as the records of a manifest or
// of the writer's pending list do.
class ArchivePathSet {
public:
    // Room for n paths, so a caller that knows the count hashes without regrowing.
    void reserve(std::size_t n) { paths_.reserve(n); }
    // Adds the path; DuplicateEntryPath carrying it when it is already present.
    [[nodiscard]] Result<void> insert(std::string_view path);
    [[nodiscard]] bool contains(std::string_view path) const { return paths_.contains(path); }
    [[nodiscard]] std::size_t size() const { return paths_.size(); }

private:
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    std::unordered_set<std::string_view, Hash, std::equal_to<>> paths_;
};

// The position of the first entry, in list order, whose path repeats the
// path of an entry before it; none when all paths differ. This is the entry
// at which inserting the paths one by one into an ArchivePathSet would fail.
// It costs one 32-bit position per entry (sorted by path) instead of a hash
// node and bucket per entry, which matters for lists of many entries that are
// held whole anyway.
[[nodiscard]] std::optional<std::size_t> first_repeated_path(std::span<const ManifestEntry> entries);

}  // namespace orvanta::core
