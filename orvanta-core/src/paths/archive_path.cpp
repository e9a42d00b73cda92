/*
 * Enforces the archive path rule: a relative path of '/'-separated components, none empty, ".",
 * ".." or containing a backslash or colon. It splits such paths, joins them onto a native
 * destination one component at a time, and turns a relative local path into archive form. Every
 * conversion goes through the same component check.
 */
#include "orvanta/core/paths/archive_path.hpp"

#include "orvanta/platform/text.hpp"

namespace orvanta::core {

Result<void> check_path_component(std::string_view component) {
    if (component.empty() || component == "." || component == ".." ||
        component.find_first_of("\\:") != std::string_view::npos) {
        return std::unexpected(Error::unsafe_path(std::string(component)));
    }
    return {};
}

// For example, "a/b" gives ["a","b"], while "a//b" and "a/" fail on an empty component and "/a"
// fails up front. The views point into path, so path must outlive the result.
Result<std::vector<std::string_view>> archive_path_components(std::string_view path) {
    if (path.empty() || path.front() == '/') return std::unexpected(Error::unsafe_path(std::string(path)));
    std::vector<std::string_view> components;
    // Empty pieces are kept (a//b, a/) so that the component rule refuses them.
    for (std::size_t start = 0;;) {
        const std::size_t slash = path.find('/', start);
        const std::string_view component =
            path.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (auto checked = check_path_component(component); !checked) return std::unexpected(checked.error());
        components.push_back(component);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return components;
}

Result<void> check_archive_path(std::string_view path) {
    if (auto components = archive_path_components(path); !components) return std::unexpected(components.error());
    return {};
}

// The whole path is checked before any joining, so a refused path produces no partial result.
Result<NativePath> join_archive_path(const NativePath& destination, std::string_view archive_path) {
    auto components = archive_path_components(archive_path);
    if (!components) return std::unexpected(components.error());
    NativePath joined = destination;
    for (const std::string_view component : *components) joined /= platform::from_utf8(component);
    return joined;
}

// For example, "a/./b/" gives "a/b". Any ".." or root refuses the whole path. A non-UTF-8 element
// gives non_utf8_path, and a colon or backslash inside an element is refused by the component
// rule.
Result<std::string> archive_path_from_local(const NativePath& local) {
    const auto refuse_whole = [&] { return std::unexpected(Error::unsafe_path(platform::display_text(local))); };
    // The platform's own parsing finds roots and prefixes (drive letters,
    // shares, device and verbatim forms on Windows) and the separators.
    if (local.has_root_name() || local.has_root_directory()) return refuse_whole();
    const NativePath dot("."), dot_dot("..");
    std::string archive_path;
    for (const NativePath& element : local) {
        // A trailing separator shows up as one empty element.
        if (element.empty() || element == dot) continue;
        if (element == dot_dot) return refuse_whole();
        const auto utf8 = platform::to_utf8(element);
        if (!utf8) return std::unexpected(Error::non_utf8_path(local));
        if (auto checked = check_path_component(*utf8); !checked) return std::unexpected(checked.error());
        if (!archive_path.empty()) archive_path += '/';
        archive_path += *utf8;
    }
    // A path such as "." or "./" leaves nothing after skipping, so it is refused as a whole.
    if (archive_path.empty()) return refuse_whole();
    return archive_path;
}

}  // namespace orvanta::core
