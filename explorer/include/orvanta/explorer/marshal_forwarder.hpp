#pragma once
// IMarshal for an object: a small object made for each request that holds a
// reference to the object and passes every call on to a free-threaded marshaler,
// so the object is used from any apartment without a proxy.

#include "orvanta/com/com_api.hpp"

namespace orvanta::explorer {

// Stores a new forwarder for the object with the given identity in *out and
// returns S_OK, or stores null and returns the failure.
[[nodiscard]] HRESULT create_marshal_forwarder(IUnknown* owner, void** out) noexcept;

}  // namespace orvanta::explorer
