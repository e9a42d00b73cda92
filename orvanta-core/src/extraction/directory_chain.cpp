/*
 * Resolves folder paths below a root one component at a time, keeping the open handles of the last
 * walk so that the next walk reopens only the components that differ; ensure and open share this
 * walk and differ only in the step applied at each level.
 */
#include "directory_chain.hpp"

#include <algorithm>

#include "orvanta/platform/text.hpp"

namespace orvanta::core {

template <class Step>
Result<Directory*> DirectoryChain::reach(std::span<const std::string_view> components, Step&& step) {
    // A handle below the kept levels belongs to the previous walk only.
    deeper_.reset();
    std::size_t shared = 0;
    // Counts the leading components equal to the kept ones: kept a/b/c and asked a/b/d gives
    // shared 2, so c is dropped and only d is opened under b.
    while (shared < levels_.size() && shared < components.size() && levels_[shared].first == components[shared]) {
        ++shared;
    }
    levels_.resize(shared);

    Directory* here = levels_.empty() ? &root_ : &levels_.back().second;
    for (std::size_t i = shared; i < components.size(); ++i) {
        // On failure, the levels opened before it stay kept for the next walk.
        Result<Directory> next = step(*here, platform::from_utf8(components[i]));
        if (!next) return std::unexpected(next.error());
        // Past kMaxKeptLevels, each level replaces the one before it in deeper_, so those levels
        // are walked again on every call.
        if (i < kMaxKeptLevels) {
            levels_.emplace_back(std::string(components[i]), std::move(*next));
            here = &levels_.back().second;
        } else {
            deeper_ = std::move(*next);
            here = &*deeper_;
        }
    }
    return here;
}

Result<Directory*> DirectoryChain::ensure(std::span<const std::string_view> components) {
    return reach(components, [](Directory& parent, const NativePath& name) {
        return ensure_real_directory(parent, name);
    });
}

Result<Directory*> DirectoryChain::open(std::span<const std::string_view> components) {
    return reach(components, [](Directory& parent, const NativePath& name) {
        return open_real_directory(parent, name);
    });
}

}  // namespace orvanta::core
