// Any bytes as an archive file: the frame checks and the manifest decoding
// either fail with an error or give a manifest of version 1. The first input
// byte chooses whether the footer's checksum is first made to match, so that
// the fuzzer also gets past the checksum into decoding.

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "orvanta/core/format/container.hpp"
#include "orvanta/platform/memory_reader.hpp"

using namespace orvanta::core;

namespace {

// Overwrites the footer's checksum with the hash of the range the footer names,
// when that range lies inside the file.
void fix_checksum(std::vector<std::uint8_t>& file) {
    if (file.size() < kMinimumArchiveLength) return;
    const std::size_t footer = file.size() - kFooterLength;
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
    for (int i = 7; i >= 0; --i) {
        offset = (offset << 8) | file[footer + i];
        length = (length << 8) | file[footer + 8 + i];
    }
    if (offset > footer || length > footer - offset) return;
    const Digest digest = blake3({file.data() + offset, static_cast<std::size_t>(length)});
    std::copy(digest.begin(), digest.end(), file.begin() + static_cast<std::ptrdiff_t>(footer + 16));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::vector<std::uint8_t> file(data + 1, data + size);
    if (data[0] & 1) fix_checksum(file);
    orvanta::platform::MemoryReader reader(std::move(file));
    auto manifest = read_manifest_frame(reader);
    if (manifest && manifest->version != kFormatVersion) {
        std::fprintf(stderr, "property violated: accepted manifest version %u\n", manifest->version);
        std::abort();
    }
    return 0;
}
