#pragma once
// What the fuzz targets and the seed generator must agree on: how a target
// repairs an input so that the fuzzer gets past a check it could never pass by
// chance (the footer checksum, the manifest authentication), and the fixed
// key, nonce prefix, associated data and plaintext of the frame fuzzer.

#include <cstdint>
#include <string_view>
#include <vector>

#include "orvanta/core/crypto/frames.hpp"
#include "orvanta/core/format/manifest.hpp"
#include "orvanta/core/secret.hpp"

namespace orvanta::fuzz {

[[noreturn]] void property_violated(std::string_view what);

// Overwrites the footer's checksum with the hash of the range the footer
// names, when that range lies inside the file.
void fix_footer_checksum(std::vector<std::uint8_t>& file);

// The password of every encrypted seed archive.
inline constexpr std::string_view kArchivePassword = "fuzz-password";

// When the archive's manifest decodes and is encrypted under a cost the
// fuzzer can afford, stores a fresh authentication value for the password
// above (re-encoding the manifest and rewriting the footer), so that changed
// entry records still unlock and reach the frames and the decoder.
void reauthenticate_manifest(std::vector<std::uint8_t>& file);

// The frame fuzzer's fixed binding.
[[nodiscard]] core::SecretKey frame_key();
[[nodiscard]] core::NoncePrefix frame_nonce_prefix();
[[nodiscard]] std::vector<std::uint8_t> frame_associated_data();
// Frame i of every seed holds the bytes of this text from i * 65536 on.
[[nodiscard]] const std::vector<std::uint8_t>& frame_reference_plaintext();

}  // namespace orvanta::fuzz
