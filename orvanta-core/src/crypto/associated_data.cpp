#include <optional>
#include <string>
#include <string_view>

#include "orvanta/core/crypto/frames.hpp"
#include "orvanta/core/crypto/labels.hpp"

namespace orvanta::core {

namespace {

// These names are part of what every frame authenticates, so they are spelled
// out here rather than borrowed from the manifest's texts.
std::string_view compression_name(const std::optional<Compression>& compression) {
    if (!compression) return "none";
    switch (*compression) {
        case Compression::Zstd: return "zstd";
        case Compression::Xz: return "xz";
    }
    return "none";
}

}  // namespace

std::vector<std::uint8_t> entry_associated_data(const ManifestEntry& entry) {
    const std::string size = std::to_string(entry.uncompressed_size);
    const std::string_view compression = compression_name(entry.compression);

    std::vector<std::uint8_t> out;
    out.reserve(kEntryLabel.size() + entry.path.size() + size.size() + compression.size() + 3);
    const auto append = [&out](std::string_view part) { out.insert(out.end(), part.begin(), part.end()); };
    append(kEntryLabel);
    out.push_back(0);
    append(entry.path);
    out.push_back(0);
    append(size);
    out.push_back(0);
    append(compression);
    return out;
}

}  // namespace orvanta::core
