/*
 * Per-test folder and whole-file helpers for the Windows tests; file contents go through the
 * platform layer. Scratch names its folder from six hex digits taken from random bytes. On
 * destruction it clears attributes throughout the tree before removing it. put and get throw
 * std::runtime_error on any failure.
 */
#include "scratch.hpp"

#include <windows.h>

#include <stdexcept>

#include "orvanta/platform/file.hpp"
#include "orvanta/platform/system.hpp"

namespace orvanta::win32_test {

namespace {
void clear_readonly(const fs::path& root) {
    std::error_code ec;
    // FILE_ATTRIBUTE_NORMAL drops the read-only attribute so remove_all can delete each entry. The
    // root itself is not visited, and failures are ignored.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        ::SetFileAttributesW(it->path().c_str(), FILE_ATTRIBUTE_NORMAL);
    }
}
}  // namespace

Scratch::Scratch() {
    const auto random = platform::random_16();
    std::string name = "orvanta-win32-";
    // Each of the first 6 random bytes gives one hex digit from its low 4 bits; byte 0x3c gives
    // "c".
    for (int i = 0; i < 6; ++i) name += "0123456789abcdef"[random[i] & 15];
    path_ = fs::temp_directory_path() / name;
    fs::create_directory(path_);
}

Scratch::~Scratch() {
    clear_readonly(path_);
    std::error_code ec;
    fs::remove_all(path_, ec);
}

void put(const fs::path& path, std::string_view content) {
    // Because it uses create_new, put fails on an existing path instead of overwriting it.
    auto file = platform::File::create_new(path);
    if (!file) throw std::runtime_error("create " + file.error().message());
    if (!platform::write_all(*file, {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()})) {
        throw std::runtime_error("write");
    }
}

std::string get(const fs::path& path) {
    auto file = platform::File::open_read(path);
    if (!file) throw std::runtime_error("open " + file.error().message());
    std::string out;
    // Reads in chunks of 4096 bytes until a read returns 0.
    std::uint8_t buf[4096];
    for (;;) {
        auto n = file->read(buf);
        if (!n) throw std::runtime_error("read " + n.error().message());
        if (*n == 0) return out;
        out.append(reinterpret_cast<const char*>(buf), *n);
    }
}

}  // namespace orvanta::win32_test
