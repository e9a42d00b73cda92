/*
 * Filesystem and text helpers for tests. TempDir makes a uniquely named folder under the system
 * temporary folder. On destruction it adds owner permissions throughout the tree before removing
 * it, so read-only leftovers do not block cleanup. The file helpers read and write whole files in
 * binary mode and throw std::runtime_error on failure; the byte versions are layered on the string
 * ones. list_tree gives a sorted, root-relative, forward-slash listing for comparing trees, and
 * to_hex and from_hex convert between bytes and lowercase hex text.
 */
#include "support/test_support.hpp"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

#include "orvanta/platform/system.hpp"

namespace orvanta::test {

TempDir::TempDir() {
    std::random_device rd;
    const auto base = fs::temp_directory_path();
    // Up to 100 names are tried, each mixing a random number with the process id. The error_code
    // overload turns both an existing name and a real failure into a false result, so either moves
    // on to the next attempt.
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / ("orvanta-test-" + std::to_string(rd()) + "-" +
                                 std::to_string(orvanta::platform::current_process_id()));
        std::error_code ec;
        if (fs::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    // Reached only when all 100 attempts failed, which also happens when the temporary folder
    // cannot be written at all.
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ec;
    // Read-only folders and files left by a test must not keep the tree alive.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // Links are skipped so the permissions of whatever they point at are left alone. owner_all
        // is added, not set, so other permission bits stay as they were.
        if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // The iterator never visits the root itself, so the root gets its write bit separately before
    // remove_all. The error_code overloads keep the destructor from throwing.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void write_file(const fs::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    // One check after the write covers both a failed open and a short write, since either leaves
    // the stream in a failed state.
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path.string());
    // Reads to end of file, so an empty file yields an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    const std::string s = read_file(path);
    return {s.begin(), s.end()};
}

void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

std::vector<std::string> list_tree(const fs::path& root) {
    std::vector<std::string> out;
    // The throwing iterator is used, so a missing or unreadable root raises filesystem_error
    // instead of returning a partial list. Links are listed but not followed, because
    // follow_directory_symlink is not requested.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        out.push_back(it->path().lexically_relative(root).generic_string());
    }
    // Sorting removes any dependence on the order the filesystem returns entries; {"b", "a/x",
    // "a"} becomes {"a", "a/x", "b"}.
    std::sort(out.begin(), out.end());
    return out;
}

fs::path shell_program() {
#ifdef ORVANTA_SHELL_PATH
    return fs::path(ORVANTA_SHELL_PATH);
#else
    return fs::path("orvanta-shell");
#endif
}

std::string to_hex(const std::vector<std::uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        // High nibble first, so byte 0x3c gives "3c".
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

std::vector<std::uint8_t> from_hex(std::string_view hex) {
    std::vector<std::uint8_t> out;
    int hi = -1;
    // Every non-hex character is skipped, not only spaces, and an odd trailing digit is dropped.
    // For "ab c": a sets hi to 10, b pushes 10*16+11 = 0xab, the space is skipped, and c is left
    // pending and lost at the end.
    for (char c : hex) {
        int v;
        if (c >= '0' && c <= '9') v = c - '0';
        else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
        else continue;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<std::uint8_t>(hi * 16 + v));
            hi = -1;
        }
    }
    return out;
}

}  // namespace orvanta::test
