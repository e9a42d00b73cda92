#pragma once
// This process's peak resident memory and CPU time so far (getrusage). The
// benchmarks are a Linux measuring tool, so this one call stays here rather
// than in the product's platform layer.

#include <cstdint>

namespace orvanta::bench {

struct ProcessUsage {
    std::uint64_t peak_rss_kib = 0;  // ru_maxrss
    double cpu_seconds = 0;          // user + system
};

[[nodiscard]] ProcessUsage process_usage();

}  // namespace orvanta::bench
