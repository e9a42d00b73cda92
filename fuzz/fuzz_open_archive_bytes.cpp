// Any bytes as an archive file: the frame checks and the manifest decoding
// either fail with an error or give a manifest of version 1. The first input
// byte chooses whether the footer's checksum is first made to match, so that
// the fuzzer also gets past the checksum into decoding.

#include <vector>

#include "fuzz_support.hpp"
#include "orvanta/core/format/container.hpp"
#include "orvanta/platform/memory_reader.hpp"

using namespace orvanta::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::vector<std::uint8_t> file(data + 1, data + size);
    if (data[0] & 1) orvanta::fuzz::fix_footer_checksum(file);
    orvanta::platform::MemoryReader reader(std::move(file));
    auto manifest = read_manifest_frame(reader);
    if (manifest && manifest->version != kFormatVersion) {
        orvanta::fuzz::property_violated("accepted a manifest version other than 1");
    }
    return 0;
}
