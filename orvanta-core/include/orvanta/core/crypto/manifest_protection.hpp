#pragma once
// Authentication of an encrypted archive's manifest: a keyed BLAKE3 hash under
// the manifest key over the domain label and the manifest's own encoding with
// the authentication value left out. Checking it is also how a wrong password
// is recognised before any entry is touched.

#include "orvanta/core/error.hpp"
#include "orvanta/core/format/manifest.hpp"
#include "orvanta/core/secret.hpp"

namespace orvanta::core {

// The value for the manifest as it stands, whatever it currently stores.
// InvalidEncryptionMetadata without encryption; Manifest if it cannot be encoded.
[[nodiscard]] Result<AuthenticationValue> compute_manifest_authentication(const Manifest& manifest,
                                                                          const SecretKey& archive_key);

// Stores the value in the manifest; on failure the manifest is left unchanged.
[[nodiscard]] Result<void> authenticate_manifest(Manifest& manifest, const SecretKey& archive_key);

// Succeeds when the stored value matches; InvalidPassword when it does not
// (a wrong password and an altered manifest look the same).
[[nodiscard]] Result<void> verify_manifest_authentication(const Manifest& manifest, const SecretKey& archive_key);

}  // namespace orvanta::core
