// Stands in for orvanta-shell in the extension's tests: records its arguments in
// "calls/<pid>.args" beside itself (each argument ended by a zero byte), and,
// while a file "hold" lies beside it, keeps running before it records
// "calls/<pid>.done".

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

void write_atomically(const fs::path& target, const std::string& content) {
    const fs::path temporary = fs::path(target).concat(".partial");
    {
        std::ofstream out(temporary, std::ios::binary);
        out << content;
    }
    fs::rename(temporary, target);
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path folder = fs::read_symlink("/proc/self/exe").parent_path();
    const fs::path calls = folder / "calls";
    fs::create_directories(calls);
    const std::string pid = std::to_string(::getpid());

    std::string record;
    for (int i = 0; i < argc; ++i) {
        record += argv[i];
        record.push_back('\0');
    }
    write_atomically(calls / (pid + ".args"), record);

    // Bounded, so a test that fails before it lifts the hold leaves nothing running.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (fs::exists(folder / "hold") && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    write_atomically(calls / (pid + ".done"), "");
    return 0;
}
