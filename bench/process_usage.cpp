/*
 * Returns this process's peak resident memory as getrusage reports it and its user plus system CPU
 * time in seconds; if the call fails, returns zeros.
 */
#include "process_usage.hpp"

#include <sys/resource.h>

namespace orvanta::bench {

ProcessUsage process_usage() {
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) != 0) return {};
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return {static_cast<std::uint64_t>(usage.ru_maxrss), seconds(usage.ru_utime) + seconds(usage.ru_stime)};
}

}  // namespace orvanta::bench
