#pragma once
// Folders deep enough that a child's whole path reaches PATH_MAX, the length
// the system refuses in a path. Everything is made without ever passing such a
// path: the folders one by one below that limit, the overlong child relative
// to its open folder.

#include <climits>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "orvanta/platform/directory.hpp"

namespace orvanta::test {

namespace fs = std::filesystem;

// A new folder below base whose own path is long enough that a child name of
// at most 254 bytes brings the child's whole path to PATH_MAX.
inline fs::path make_deep_folder(const fs::path& base) {
    fs::path deep = base;
    while (deep.native().size() <= PATH_MAX - 256) deep /= std::string(200, 'd');
    fs::create_directories(deep);
    return deep;
}

// The length of a child name that makes folder / name exactly PATH_MAX bytes.
inline std::size_t name_length_reaching_limit(const fs::path& folder) {
    return PATH_MAX - folder.native().size() - 1;
}

// An empty file made through the folder's handle, whatever its whole path's length.
inline void create_file_in(const fs::path& folder, const std::string& name) {
    auto dir = platform::Directory::open(folder);
    if (!dir) throw std::runtime_error("cannot open " + folder.string());
    auto file = dir->create_new_file(name);
    if (!file) throw std::runtime_error("cannot create " + name + ": " + file.error().message());
}

}  // namespace orvanta::test
