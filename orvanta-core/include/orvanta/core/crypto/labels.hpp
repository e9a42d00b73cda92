#pragma once
// The fixed labels that bind every derived key and every authenticated message
// to one purpose. They are part of the archive format: a build that changes a
// single byte of them can no longer open archives written by another.

#include <string_view>

namespace orvanta::core {

// BLAKE3 derive_key contexts, 38 bytes each.
inline constexpr std::string_view kDataKeyContext = "orvanta 2026-12-15 archive data key v1";
inline constexpr std::string_view kManifestKeyContext = "orvanta 2026-12-15 manifest mac key v1";

// Start of every entry's associated data, 16 bytes.
inline constexpr std::string_view kEntryLabel = "orvanta-entry-v1";

// Hashed ahead of the manifest: 19 label bytes and the terminating zero, 20 in all.
inline constexpr std::string_view kManifestDomainLabel{"orvanta-manifest-v1\0", 20};

static_assert(kDataKeyContext.size() == 38 && kManifestKeyContext.size() == 38);
static_assert(kEntryLabel.size() == 16);
static_assert(kManifestDomainLabel.size() == 20 && kManifestDomainLabel.back() == '\0');

}  // namespace orvanta::core
