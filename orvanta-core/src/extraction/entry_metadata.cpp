#include <cstdint>

#include "orvanta/core/extraction.hpp"

namespace orvanta::core {

namespace {

// Seconds from 1601-01-01 (the FILETIME epoch) to 1970-01-01.
constexpr std::int64_t kFiletimeEpochOffset = 11644473600;
// The latest second whose FILETIME, (s + offset) * 10^7, stays below 2^63.
constexpr std::int64_t kLatestFiletimeSecond = 910692730085;

enum class TimeFit { Settable, FiletimeZero, OutOfRange };

// Times are judged by the FILETIME they would become, so an archive behaves
// the same on every system, whatever range the local file system has.
TimeFit judge_time(std::int64_t unix_seconds) {
    if (unix_seconds == -kFiletimeEpochOffset) return TimeFit::FiletimeZero;
    if (unix_seconds < -kFiletimeEpochOffset || unix_seconds > kLatestFiletimeSecond) return TimeFit::OutOfRange;
    return TimeFit::Settable;
}

}  // namespace

Result<void> apply_entry_metadata(Directory& parent, const NativePath& name, const ManifestEntry& entry) {
    // The time goes first: setting it may need write access, which a
    // read-only flag set before would take away.
    if (entry.modified_unix_seconds) {
        switch (judge_time(*entry.modified_unix_seconds)) {
        case TimeFit::FiletimeZero:
            return std::unexpected(
                Error(IoError::custom(IoErrorKind::InvalidInput, "cannot set file timestamp to 0")));
        case TimeFit::OutOfRange:
            // No FILETIME can express it; the object keeps the time it has.
            break;
        case TimeFit::Settable:
            if (auto set = parent.set_child_modified_time(name, *entry.modified_unix_seconds); !set) {
                return std::unexpected(Error(set.error()));
            }
            break;
        }
    }
    // Set or cleared for every entry, so the result never depends on what the
    // object carried before.
    if (auto set = parent.set_child_readonly(name, entry.readonly); !set) return std::unexpected(Error(set.error()));
    return {};
}

}  // namespace orvanta::core
