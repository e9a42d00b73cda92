#include <string.h>

#include <algorithm>

#include "askpass.hpp"

namespace orvanta::askpass {

SecretText::~SecretText() { ::explicit_bzero(bytes_.data(), bytes_.size()); }

void SecretText::append(const char* data, std::size_t size) {
    if (bytes_.size() + size > bytes_.capacity()) {
        // Growing by hand, so the old storage can be wiped before it is freed.
        std::vector<char> larger;
        larger.reserve(std::max({bytes_.capacity() * 2, bytes_.size() + size, std::size_t{256}}));
        larger.assign(bytes_.begin(), bytes_.end());
        ::explicit_bzero(bytes_.data(), bytes_.size());
        bytes_.swap(larger);
    }
    bytes_.insert(bytes_.end(), data, data + size);
}

}  // namespace orvanta::askpass
