// Any stored bytes under a fixed key, nonce prefix and associated data. Every
// seed seals a prefix of one reference text, and no input can forge a tag, so
// whatever the opener delivers must be authenticated plaintext:
//  - read with a buffer of a whole frame, each read yields exactly one frame,
//    and frame i holds the reference text from i * 65536 on;
//  - read in small steps (the first input byte picks the size), it yields the
//    same bytes and ends the same way;
//  - after its end or a failure it stays there.

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "orvanta/platform/memory_reader.hpp"

using namespace orvanta;
using namespace orvanta::core;

namespace {

struct Outcome {
    std::vector<std::uint8_t> plaintext;
    std::optional<std::string> failure;  // the error's text; none for a clean end
};

Outcome open_all(const std::vector<std::uint8_t>& stored, std::size_t step, bool whole_frames) {
    platform::MemoryReader source(stored);
    FrameOpener opener(source, fuzz::frame_key(), fuzz::frame_nonce_prefix(), fuzz::frame_associated_data());
    const auto& reference = fuzz::frame_reference_plaintext();
    Outcome outcome;
    std::vector<std::uint8_t> buffer(step);
    std::uint64_t frame = 0;
    for (;;) {
        auto n = opener.read(buffer);
        if (!n) {
            outcome.failure = n.error().message();
            auto again = opener.read(buffer);
            if (again || again.error() != n.error()) fuzz::property_violated("a failed opener did not stay failed");
            break;
        }
        if (*n == 0) {
            auto again = opener.read(buffer);
            if (!again || *again != 0) fuzz::property_violated("an ended opener delivered more");
            break;
        }
        if (*n > buffer.size()) fuzz::property_violated("read reported more than the buffer holds");
        if (whole_frames) {
            const std::uint64_t start = frame * kFramePlaintextSize;
            if (start + *n > reference.size() ||
                !std::equal(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(*n),
                            reference.begin() + static_cast<std::ptrdiff_t>(start))) {
                fuzz::property_violated("delivered plaintext that no authenticated frame holds");
            }
            ++frame;
        }
        outcome.plaintext.insert(outcome.plaintext.end(), buffer.begin(),
                                 buffer.begin() + static_cast<std::ptrdiff_t>(*n));
    }
    if (outcome.plaintext.size() + kFrameOverhead * frame > stored.size()) {
        fuzz::property_violated("more plaintext than the stored frames can carry");
    }
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static constexpr std::size_t kSteps[] = {1, 3, 4096, 8192, 65535};
    const std::size_t step = kSteps[data[0] % std::size(kSteps)];
    const std::vector<std::uint8_t> stored(data + 1, data + size);

    const Outcome whole = open_all(stored, kFramePlaintextSize, true);
    const Outcome stepped = open_all(stored, step, false);
    if (stepped.plaintext != whole.plaintext) fuzz::property_violated("the read size changed the plaintext");
    if (stepped.failure != whole.failure) fuzz::property_violated("the read size changed how the stream ended");
    return 0;
}
