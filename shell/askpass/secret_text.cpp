#include <string.h>

#include <algorithm>

#include "askpass.hpp"

namespace orvanta::askpass {

namespace {
// explicit_bzero must not be handed the null pointer of an empty vector.
void wipe(std::vector<char>& bytes) {
    if (!bytes.empty()) ::explicit_bzero(bytes.data(), bytes.size());
}
}  // namespace

SecretText::~SecretText() { wipe(bytes_); }

void SecretText::append(const char* data, std::size_t size) {
    if (bytes_.size() + size > bytes_.capacity()) {
        // Growing by hand, so the old storage can be wiped before it is freed.
        std::vector<char> larger;
        larger.reserve(std::max({bytes_.capacity() * 2, bytes_.size() + size, std::size_t{256}}));
        larger.assign(bytes_.begin(), bytes_.end());
        wipe(bytes_);
        bytes_.swap(larger);
    }
    bytes_.insert(bytes_.end(), data, data + size);
}

}  // namespace orvanta::askpass
