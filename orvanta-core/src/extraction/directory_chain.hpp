#pragma once
// The open folders from the destination down to the folder reached last.
// Entries in manifest order mostly stay in or next to the folder of the entry
// before them, so a walk keeps the levels it shares with the previous one and
// checks and opens only the levels that differ. A kept handle is the folder
// that was checked when it was opened, so reusing it never leads anywhere a
// fresh walk from the destination would not.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "orvanta/core/error.hpp"
#include "orvanta/core/paths/directories.hpp"

namespace orvanta::core {

class DirectoryChain {
public:
    explicit DirectoryChain(Directory& root) : root_(root) {}

    // The folder named by components below the root, each level checked to be
    // a real directory and created when missing (ensure_real_directory). The
    // root itself for no components. The handle stays valid until the next call.
    [[nodiscard]] Result<Directory*> ensure(std::span<const std::string_view> components);
    // The same for folders that must exist already (open_real_directory).
    [[nodiscard]] Result<Directory*> open(std::span<const std::string_view> components);

private:
    // An archive may nest folders deeper than a process may keep handles
    // open; levels below this many are walked again each time.
    static constexpr std::size_t kMaxKeptLevels = 64;

    template <class Step>
    Result<Directory*> reach(std::span<const std::string_view> components, Step&& step);

    Directory& root_;
    std::vector<std::pair<std::string, Directory>> levels_;  // component and its open folder, from the top
    std::optional<Directory> deeper_;                       // the last level when it lies below the kept ones
};

}  // namespace orvanta::core
