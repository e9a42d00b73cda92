#pragma once
// A fresh folder under the temporary folder for one test, removed afterwards
// (read-only attributes cleared first).

#include <filesystem>
#include <string>

namespace orvanta::win32_test {

namespace fs = std::filesystem;

class Scratch {
public:
    Scratch();
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    [[nodiscard]] const fs::path& path() const { return path_; }
    [[nodiscard]] fs::path operator/(const fs::path& rel) const { return path_ / rel; }

private:
    fs::path path_;
};

// Writes and reads a whole file through the platform layer.
void put(const fs::path& path, std::string_view content);
[[nodiscard]] std::string get(const fs::path& path);

}  // namespace orvanta::win32_test
