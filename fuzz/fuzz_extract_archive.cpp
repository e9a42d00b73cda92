// Any bytes as an archive file, extracted for real into a fresh destination
// folder beside a sentinel folder. After every input, whatever the outcome:
//  - nothing outside the destination changed (the sentinel folder and the
//    archive file are as they were);
//  - no temporary file (*.orvanta-*.tmp) is left and no link was made;
//  - every file under a final name holds exactly what its entry declares
//    (size and checksum), apart from a file the input had placed there before;
//  - every folder belongs to an entry's path;
//  - a successful extraction produced every file entry.
//
// The first input byte chooses how the input is prepared:
//  bit 0: make the footer's checksum match the manifest bytes;
//  bit 1: re-authenticate an encrypted manifest for the seeds' password;
//  bit 2: extract with overwrite on;
//  bit 3: place a file at dest/docs/a.txt before extracting;
//  bit 4: give no password.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "fuzz_support.hpp"
#include "orvanta/core/extraction.hpp"
#include "orvanta/core/hash/blake3.hpp"
#include "orvanta/core/reader.hpp"
#include "orvanta/platform/memory_reader.hpp"

using namespace orvanta;
using namespace orvanta::core;
namespace fs = std::filesystem;

namespace {

// Beyond this much declared content an input is not worth the disk it costs;
// the sizes are enforced while decoding, so nothing larger can be written.
constexpr std::uint64_t kMostDeclaredBytes = 64u << 20;
constexpr std::string_view kPlacedContent = "placed before the extraction\n";
constexpr std::string_view kPlacedPath = "docs/a.txt";

std::string read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_whole(const fs::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) fuzz::property_violated("the harness could not write its own file");
}

// Every object below root except the subtree skip: kind and content.
std::map<std::string, std::string> snapshot(const fs::path& root, const fs::path& skip) {
    std::map<std::string, std::string> seen;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->path() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        const std::string rel = it->path().lexically_relative(root).generic_string();
        if (it->is_symlink()) seen[rel] = "link:" + fs::read_symlink(it->path()).string();
        else if (it->is_directory()) seen[rel] = "dir";
        else seen[rel] = "file:" + read_whole(it->path());
    }
    return seen;
}

struct Workspace {
    fs::path root;
    fs::path archive;
    fs::path destination;
    fs::path sentinel;

    Workspace() {
        root = fs::temp_directory_path() / ("orvanta-fuzz-extract-" + std::to_string(::getpid()));
        fs::remove_all(root);
        archive = root / "in.orv";
        destination = root / "dest";
        sentinel = root / "outside";
        fs::create_directories(sentinel / "inner");
        write_whole(sentinel / "keep.txt", "the sentinel\n");
        write_whole(sentinel / "inner" / "a.txt", "must never change\n");
    }
    ~Workspace() { fs::remove_all(root); }

    // Read-only flags restored first, so that the next input starts afresh.
    void clear_destination() const {
        std::error_code ec;
        if (!fs::exists(destination, ec)) return;
        fs::permissions(destination, fs::perms::owner_all, fs::perm_options::add, ec);
        for (auto it = fs::recursive_directory_iterator(destination, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
        fs::remove_all(destination, ec);
        if (fs::exists(destination)) fuzz::property_violated("the harness could not clear the destination");
    }
};

bool names_temporary_file(const std::string& name) {
    return name.find(".orvanta-") != std::string::npos && name.ends_with(".tmp");
}

const ManifestEntry* find_entry(const Manifest* manifest, const std::string& path) {
    if (manifest == nullptr) return nullptr;
    for (const auto& entry : manifest->entries) {
        if (entry.path == path) return &entry;
    }
    return nullptr;
}

bool is_folder_of_some_entry(const Manifest* manifest, const std::string& path, bool placed) {
    if (placed && path == "docs") return true;  // the placed file's folder
    if (manifest == nullptr) return false;
    for (const auto& entry : manifest->entries) {
        if (entry.path == path) return entry.kind == EntryKind::Directory;
        if (entry.path.size() > path.size() && entry.path.starts_with(path) && entry.path[path.size()] == '/') {
            return true;
        }
    }
    return false;
}

void check_destination(const fs::path& destination, const Manifest* manifest, bool placed) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(destination, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string rel = it->path().lexically_relative(destination).generic_string();
        // An entry may itself carry such a name; then it is checked as a file below.
        if (names_temporary_file(it->path().filename().string()) && find_entry(manifest, rel) == nullptr) {
            fuzz::property_violated("temporary file left");
        }
        if (it->is_symlink()) fuzz::property_violated("extraction made a link");
        if (it->is_directory()) {
            if (!is_folder_of_some_entry(manifest, rel, placed)) fuzz::property_violated("a folder that no entry names");
            continue;
        }
        const std::string content = read_whole(it->path());
        if (placed && rel == kPlacedPath && content == kPlacedContent) continue;
        const ManifestEntry* entry = find_entry(manifest, rel);
        if (entry == nullptr || entry->kind != EntryKind::File || !entry->checksum) {
            fuzz::property_violated("a file under a name that no file entry has");
        }
        const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content.data()),
                                                  content.size());
        if (content.size() != entry->uncompressed_size || blake3(bytes) != *entry->checksum) {
            fuzz::property_violated("an unverified file under a final name");
        }
    }
    if (ec) fuzz::property_violated("the destination could not be walked");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Workspace workspace;
    if (size == 0) return 0;
    const std::uint8_t mode = data[0];
    std::vector<std::uint8_t> file(data + 1, data + size);
    if (mode & 2) fuzz::reauthenticate_manifest(file);
    if (mode & 1) fuzz::fix_footer_checksum(file);

    // What the extraction itself will see when it opens the archive.
    std::optional<Manifest> manifest;
    {
        platform::MemoryReader reader(file);
        if (auto opened = open_archive(reader)) manifest = std::move(*opened);
    }
    if (manifest) {
        std::uint64_t declared = 0;
        for (const auto& entry : manifest->entries) {
            if (entry.uncompressed_size > kMostDeclaredBytes - declared) return -1;
            declared += entry.uncompressed_size;
        }
    }

    write_whole(workspace.archive, {reinterpret_cast<const char*>(file.data()), file.size()});
    const bool placed = (mode & 8) != 0;
    if (placed) {
        fs::create_directories(workspace.destination / "docs");
        write_whole(workspace.destination / kPlacedPath, kPlacedContent);
    }
    const auto outside_before = snapshot(workspace.root, workspace.destination);

    ExtractOptions options;
    if (!(mode & 16)) options.password.emplace(fuzz::kArchivePassword);
    options.overwrite = (mode & 4) != 0;
    const auto result = extract_archive(workspace.archive, workspace.destination, std::move(options));

    if (snapshot(workspace.root, workspace.destination) != outside_before) {
        fuzz::property_violated("something outside the destination changed");
    }
    if (result && !manifest) fuzz::property_violated("extracted an archive that does not open");
    check_destination(workspace.destination, manifest ? &*manifest : nullptr, placed);
    if (result) {
        std::uint64_t files = 0;
        for (const auto& entry : manifest->entries) {
            if (entry.kind != EntryKind::File) continue;
            ++files;
            if (!fs::is_regular_file(workspace.destination / entry.path)) {
                fuzz::property_violated("a successful extraction left out a file entry");
            }
        }
        if (result->files != files) fuzz::property_violated("the summary miscounts the files");
    }
    workspace.clear_destination();
    return 0;
}
