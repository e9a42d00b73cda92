#pragma once
// The one translation of a stat result into Metadata, shared by the path and
// descriptor-relative queries.

#include <sys/stat.h>

#include <cstdint>

#include "orvanta/platform/fs.hpp"

namespace orvanta::platform::posix {

inline Metadata metadata_from_stat(const struct stat& st) {
    Metadata m;
    m.is_link = S_ISLNK(st.st_mode);
    m.is_directory = S_ISDIR(st.st_mode);
    m.readonly = (st.st_mode & S_IWUSR) == 0;
    m.size = static_cast<std::uint64_t>(st.st_size);
    m.modified_seconds = st.st_mtim.tv_sec;
    m.modified_nanos = static_cast<std::uint32_t>(st.st_mtim.tv_nsec);
    return m;
}

}  // namespace orvanta::platform::posix
