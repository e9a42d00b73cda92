#pragma once
// Helpers shared by the tests: temporary folders, small files, running programs.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace orvanta::test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed (write bits
// restored first) when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const fs::path& path() const { return path_; }
    [[nodiscard]] fs::path operator/(const fs::path& rel) const { return path_ / rel; }

private:
    fs::path path_;
};

void write_file(const fs::path& path, std::string_view content);
[[nodiscard]] std::string read_file(const fs::path& path);
[[nodiscard]] std::vector<std::uint8_t> read_bytes(const fs::path& path);
void write_bytes(const fs::path& path, const std::vector<std::uint8_t>& bytes);

// Every path below root (relative, sorted), links included, not followed.
[[nodiscard]] std::vector<std::string> list_tree(const fs::path& root);

struct ProgramResult {
    int exit_code = -1;  // -1 when killed by a signal
    std::string out;
    std::string err;
};

struct RunOptions {
    std::optional<fs::path> cwd;
    std::map<std::string, std::string> env_overrides;  // set (or, with an empty value "\x01unset", remove)
    bool close_stdout = false;                          // start the child with descriptor 1 closed
};

// Runs a program with arguments (argv[0] is the program path) and captures both streams.
[[nodiscard]] ProgramResult run_program(const fs::path& program, const std::vector<std::string>& args,
                                        const RunOptions& options = {});

// The built orvanta-shell.
[[nodiscard]] fs::path shell_program();

// Hex text of bytes, and bytes from hex text (spaces ignored).
[[nodiscard]] std::string to_hex(const std::vector<std::uint8_t>& bytes);
[[nodiscard]] std::vector<std::uint8_t> from_hex(std::string_view hex);

}  // namespace orvanta::test
