/*
 * Records archive paths and fails the second insertion of any path.
 */
#include "orvanta/core/paths/archive_path_set.hpp"

namespace orvanta::core {

Result<void> ArchivePathSet::insert(std::string_view path) {
    if (!paths_.emplace(path).second) return std::unexpected(Error::duplicate_entry_path(std::string(path)));
    return {};
}

}  // namespace orvanta::core
