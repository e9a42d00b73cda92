// Any bytes: decoding either fails with a Manifest error or gives a manifest
// whose encoding decodes to the same manifest and re-encodes to the same bytes.

#include <cstdio>
#include <cstdlib>

#include "orvanta/core/format/manifest.hpp"

using namespace orvanta::core;

namespace {

[[noreturn]] void fail(const char* what) {
    std::fprintf(stderr, "property violated: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto decoded = decode_manifest({data, size});
    if (!decoded) {
        if (decoded.error().kind() != ErrorKind::Manifest || !decoded.error().cbor_error()) fail("error is not Manifest");
        return 0;
    }
    auto encoded = encode_manifest(*decoded);
    if (!encoded) fail("a decoded manifest does not encode");
    auto again = decode_manifest(*encoded);
    if (!again) fail("an encoded manifest does not decode");
    if (*again != *decoded) fail("decode(encode(m)) differs from m");
    auto reencoded = encode_manifest(*again);
    if (!reencoded || *reencoded != *encoded) fail("re-encoding changed the bytes");
    return 0;
}
