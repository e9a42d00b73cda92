#include "orvanta/core/paths/repeated_paths.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

namespace orvanta::core {

namespace {

template <class Position>
std::optional<std::size_t> first_repeat_by(std::span<const ManifestEntry> entries) {
    std::vector<Position> order(entries.size());
    std::iota(order.begin(), order.end(), Position{0});
    // Equal paths stay in list order, so in each run of equal paths the
    // second position is the run's first repeat.
    std::sort(order.begin(), order.end(), [&](Position a, Position b) {
        const int by_path = entries[a].path.compare(entries[b].path);
        return by_path < 0 || (by_path == 0 && a < b);
    });
    std::optional<std::size_t> first;
    for (std::size_t k = 1; k < order.size(); ++k) {
        if (entries[order[k]].path != entries[order[k - 1]].path) continue;
        if (!first || order[k] < *first) first = order[k];
    }
    return first;
}

}  // namespace

std::optional<std::size_t> first_repeated_path(std::span<const ManifestEntry> entries) {
    if (entries.size() <= std::numeric_limits<std::uint32_t>::max()) {
        return first_repeat_by<std::uint32_t>(entries);
    }
    return first_repeat_by<std::size_t>(entries);
}

}  // namespace orvanta::core
