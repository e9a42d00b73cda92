#pragma once
// The text rules for archive paths: relative UTF-8 text with "/" between
// components, no component empty, "." or "..", none holding a backslash or a
// colon. Plain byte tests on the text as stored; nothing is normalised.

#include <string>
#include <string_view>
#include <vector>

#include "orvanta/core/error.hpp"

namespace orvanta::core {

// Refuses an empty component, "." and "..", and any component holding "\" or
// ":", with UnsafePath carrying the component.
[[nodiscard]] Result<void> check_path_component(std::string_view component);

// Refuses an empty path or one starting with "/" with UnsafePath carrying the
// whole path, else the first refused component with UnsafePath carrying it.
[[nodiscard]] Result<void> check_archive_path(std::string_view path);

// check_archive_path, then the components in order (views into path).
[[nodiscard]] Result<std::vector<std::string_view>> archive_path_components(std::string_view path);

// The entry's local path: the destination with every component appended.
// Never touches the disk.
[[nodiscard]] Result<NativePath> join_archive_path(const NativePath& destination, std::string_view archive_path);

// Turns a local path relative to an input root into archive path text.
// Repeated and trailing separators and "." components are dropped. A root or
// prefix, a ".." component, or nothing left: UnsafePath with the whole path as
// display text; a component that is not valid Unicode: NonUtf8Path with the
// whole path; a component refused by check_path_component: UnsafePath with it.
// The first failure in component order wins.
[[nodiscard]] Result<std::string> archive_path_from_local(const NativePath& local);

}  // namespace orvanta::core
