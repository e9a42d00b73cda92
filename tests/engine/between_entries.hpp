#pragma once
// Stands in for another process that changes the destination while an
// extraction runs. The zone mark write is the one call made for every file
// entry after its data is verified and before its move, so a stand-in for it
// runs an action at that moment: the nth file's action runs while that
// file's temporary file waits, after every earlier entry is done.

#include <cstddef>
#include <functional>
#include <map>
#include <utility>

#include "orvanta/platform/fault_injection.hpp"
#include "orvanta/platform/zone_mark.hpp"

namespace orvanta::test {

#ifdef ORVANTA_FAULT_INJECTION
class BetweenEntries {
public:
    // actions: 1-based file entry number -> what happens during that file.
    explicit BetweenEntries(std::map<std::size_t, std::function<void()>> actions) : actions_(std::move(actions)) {
        platform::fault::replace_zone_mark_calls({
            [](const platform::File&) { return std::optional<platform::ZoneMark>(platform::ZoneMark{'z'}); },
            [this](const platform::File&, std::span<const std::uint8_t>) -> platform::IoResult<void> {
                ++files_;
                if (auto it = actions_.find(files_); it != actions_.end()) it->second();
                return {};
            },
        });
    }
    BetweenEntries(const BetweenEntries&) = delete;
    BetweenEntries& operator=(const BetweenEntries&) = delete;
    ~BetweenEntries() { platform::fault::replace_zone_mark_calls({}); }

    // How many file entries reached the moment before their move.
    [[nodiscard]] std::size_t files() const { return files_; }

private:
    std::map<std::size_t, std::function<void()>> actions_;
    std::size_t files_ = 0;
};
#endif

}  // namespace orvanta::test
