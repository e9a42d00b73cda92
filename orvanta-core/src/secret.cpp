/*
 * Zeroes secret memory with libsodium's sodium_memzero, which is not optimized away.
 */
#include "orvanta/core/secret.hpp"

#include <sodium.h>

namespace orvanta::core {

void secure_wipe(void* data, std::size_t size) { sodium_memzero(data, size); }

}  // namespace orvanta::core
