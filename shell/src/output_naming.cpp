#include "orvanta/shell/output_naming.hpp"

#include <optional>
#include <string>

#include "orvanta/platform/fs.hpp"
#include "orvanta/platform/text.hpp"

namespace orvanta::shell {

namespace {

using NativeString = NativePath::string_type;

// A path cut before its last component. Trailing separators are not a
// component, so "a/b/" splits like "a/b".
struct PathSplit {
    std::optional<NativePath> parent;  // absent for a bare root or an empty path
    std::optional<NativePath> last;    // the last component, absent like the parent
};

PathSplit split_last(const NativePath& path) {
    std::vector<NativePath> components;
    for (const auto& component : path.relative_path()) {
        if (!component.empty()) components.push_back(component);
    }
    if (components.empty()) return {};
    NativePath parent = path.root_path();
    for (std::size_t i = 0; i + 1 < components.size(); ++i) parent /= components[i];
    return {std::move(parent), components.back()};
}

// The folder that holds path: its parent, or "." when it has none. A single
// relative name has the empty parent, so names joined to it stay relative.
NativePath folder_of(const NativePath& path) { return split_last(path).parent.value_or(NativePath(".")); }

// The last component when it is a plain name; "." and ".." name no file.
std::optional<NativePath> file_name_of(const NativePath& path) {
    auto last = split_last(path).last;
    if (!last || *last == "." || *last == "..") return std::nullopt;
    return last;
}

struct StemAndExtension {
    NativeString stem;
    std::optional<NativeString> extension;  // present but empty for a name ending in a dot
};

// Splits at the last dot; a name whose only dot is its first character (".profile") has no extension.
StemAndExtension split_extension(const NativePath& file_name) {
    const NativeString& name = file_name.native();
    const auto dot = name.rfind(NativePath::value_type('.'));
    if (dot == NativeString::npos || dot == 0) return {name, std::nullopt};
    return {name.substr(0, dot), name.substr(dot + 1)};
}

// A name that exists and is valid Unicode.
bool is_portable(const std::optional<NativePath>& name) { return name && platform::to_utf8(*name).has_value(); }

bool is_taken(const NativePath& path) { return platform::query_metadata_following(path).has_value(); }

bool names_regular_file(const NativePath& path) {
    const auto metadata = platform::query_metadata_following(path);
    return metadata && !metadata->is_directory && !metadata->is_link;
}

NativePath with_suffix(NativePath name, const char* suffix) {
    name += suffix;
    return name;
}

constexpr int kHighestNumber = 999;

}  // namespace

ShellResult<NativePath> archive_path_for_inputs(const std::vector<NativePath>& inputs) {
    // The compress flows refuse an empty list before they get here; this keeps a slip from reading past it.
    if (inputs.empty()) return std::unexpected(ShellError::from_message("at least one path is required"));
    const NativePath& first = inputs.front();
    const NativePath folder = folder_of(first);
    if (inputs.size() > 1) return free_output_path(folder / "archive.orv");

    std::optional<NativePath> name = file_name_of(first);
    // A regular file drops its extension; a folder, a missing path or anything else keeps its whole name.
    if (name && names_regular_file(first)) name = NativePath(split_extension(*name).stem);
    if (!is_portable(name)) {
        return std::unexpected(
            ShellError::from_message("selected path has no portable file name: " + platform::display_text(first)));
    }
    return free_output_path(folder / with_suffix(*name, ".orv"));
}

ShellResult<NativePath> folder_path_for_archive(const NativePath& archive) {
    std::optional<NativePath> stem;
    if (const auto name = file_name_of(archive)) stem = NativePath(split_extension(*name).stem);
    if (!is_portable(stem)) {
        return std::unexpected(
            ShellError::from_message("archive path has no portable file name: " + platform::display_text(archive)));
    }
    return free_output_path(folder_of(archive) / *stem);
}

ShellResult<NativePath> free_output_path(const NativePath& candidate) {
    if (!is_taken(candidate)) return candidate;
    const auto name = file_name_of(candidate);
    // A bare root or a path ending in ".." has no name to put a number into.
    if (!name) return std::unexpected(ShellError::from_message("could not find an unused output path"));
    const NativePath folder = folder_of(candidate);
    const auto [stem, extension] = split_extension(*name);
    for (int n = 1; n <= kHighestNumber; ++n) {
        NativePath numbered(stem);
        numbered += " (" + std::to_string(n) + ")";
        if (extension) {
            numbered += ".";
            numbered += *extension;
        }
        NativePath path = folder / numbered;
        if (!is_taken(path)) return path;
    }
    return std::unexpected(ShellError::from_message("could not find an unused output path"));
}

}  // namespace orvanta::shell
