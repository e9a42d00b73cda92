// Writes the benchmark corpus: the same bytes for the same seed on every
// machine, so figures taken on different days compare.
//
//   bench_corpus --out DIR [--seed N] [--large-mib N] [--files N] [--tree-mib N] [--random-mib N]
//
// DIR/large/large.bin    one mixed file (text, logs, binary records, noise)
// DIR/tree/...           many small files of varied sizes in nested folders
// DIR/random/random.bin  one incompressible file
//
// A stamp file records the parameters; when it matches, nothing is rewritten.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// splitmix64: small, fast and identical everywhere.
class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // For n == 0 it returns 0 instead of dividing by zero; otherwise the value lies in [0, n), so
    // below(5) gives 0..4.
    std::uint64_t below(std::uint64_t n) { return n == 0 ? 0 : next() % n; }
    // The top 53 bits scaled by 2^-53 give a value in [0, 1), so unit() times a size always stays
    // below that size.
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    // Box-Muller; one value per call keeps the sequence simple to reason about.
    double normal() {
        // The clamp keeps log away from 0, which unit() can return.
        const double u = std::max(unit(), 1e-300);
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * unit());
    }

private:
    std::uint64_t state_;
};

enum class Kind { Text, Log, Records, Noise };

// A fixed vocabulary, drawn with a skewed distribution so that a few words are
// very common and most are rare, as in prose or source code.
class Vocabulary {
public:
    // Builds its 4096 words from a private Rng, so the vocabulary depends only on its own seed.
    explicit Vocabulary(std::uint64_t seed) {
        Rng rng(seed);
        static const char letters[] = "etaoinshrdlcumwfgypbvkjxqz";
        words_.reserve(4096);
        for (int i = 0; i < 4096; ++i) {
            std::string w;
            // Two plus two draws of 0..4 gives words of 2 to 10 letters, most often 6.
            const std::size_t len = 2 + rng.below(5) + rng.below(5);
            for (std::size_t j = 0; j < len; ++j) {
                // Low letters are frequent: square the uniform draw.
                const double u = rng.unit();
                // Squaring skews toward the front: u*u < 0.5 when u < 0.707, so about 71% of
                // letters come from the first 13.
                w += letters[static_cast<std::size_t>(u * u * 26)];
            }
            words_.push_back(std::move(w));
        }
    }
    const std::string& pick(Rng& rng) const {
        const double u = rng.unit();
        // Cubing skews harder: the index falls in the first tenth (below 409) when u < 0.464, so
        // about 46% of picks come from 10% of the words.
        return words_[static_cast<std::size_t>(u * u * u * static_cast<double>(words_.size()))];
    }

private:
    std::vector<std::string> words_;
};

class ContentWriter {
public:
    // The vocabulary seed differs from the seed main gives its Rng, so the vocabulary does not
    // replay that Rng's draws.
    explicit ContentWriter(std::uint64_t seed) : vocabulary_(seed ^ 0x5eed) {}

    // Appends exactly n bytes of the given kind to out.
    void append(Kind kind, std::size_t n, Rng& rng, std::string& out) const {
        const std::size_t target = out.size() + n;
        switch (kind) {
            case Kind::Text: text(target, rng, out); break;
            case Kind::Log: log(target, rng, out); break;
            case Kind::Records: records(target, rng, out); break;
            case Kind::Noise: noise(target, rng, out); break;
        }
        // The generators stop only once out reaches or passes target, often partway through a
        // word, line or record; this resize cuts the overshoot so exactly n bytes are added.
        out.resize(target);
    }

private:
    void text(std::size_t target, Rng& rng, std::string& out) const {
        std::size_t line = 0;
        bool sentence_start = true;
        while (out.size() < target) {
            std::string w = vocabulary_.pick(rng);
            // Vocabulary words are only lowercase letters and at least two long, so w[0] exists
            // and becomes its capital.
            if (sentence_start) w[0] = static_cast<char>(w[0] - 'a' + 'A');
            out += w;
            line += w.size();
            sentence_start = false;
            // A single draw sets punctuation: 0-7 ends a sentence (8%), 8-13 adds a comma (6%) and
            // the rest add nothing.
            const auto r = rng.below(100);
            if (r < 8) {
                out += '.';
                sentence_start = true;
            } else if (r < 14) {
                out += ',';
            }
            // The break limit is redrawn for every word, between 60 and 79, so line lengths vary.
            if (line > 60 + rng.below(20)) {
                out += '\n';
                line = 0;
            } else {
                out += ' ';
                ++line;
            }
        }
    }

    void log(std::size_t target, Rng& rng, std::string& out) const {
        static const std::array<const char*, 4> levels{"INFO ", "DEBUG", "WARN ", "ERROR"};
        static const std::array<const char*, 6> verbs{"GET", "GET", "GET", "POST", "PUT", "DELETE"};
        static const std::array<const char*, 5> routes{"/api/v1/items/", "/api/v1/users/", "/static/img/",
                                                       "/api/v2/orders/", "/health/"};
        // Starts at a fixed base plus a random offset below 10^9, then rises by 0-39 per line, so
        // timestamps never go backwards.
        std::uint64_t ms = 1'700'000'000'000ull + rng.below(1'000'000'000);
        char line[192];
        while (out.size() < target) {
            ms += rng.below(40);
            const std::uint64_t s = ms / 1000;
            // Each field is reduced into a valid range: month 1-12, day 1-28, hour 0-23, minute
            // and second 0-59. INFO comes from the first draw 80% of the time, and from the second
            // draw another 5%, for about 85%. One line in 20 is a 404.
            const int len = std::snprintf(
                line, sizeof line, "2026-%02u-%02u %02u:%02u:%02u.%03u %s [worker-%02u] %s %s%u %u %u bytes %u ms\n",
                static_cast<unsigned>(s / 2592000 % 12 + 1), static_cast<unsigned>(s / 86400 % 28 + 1),
                static_cast<unsigned>(s / 3600 % 24), static_cast<unsigned>(s / 60 % 60),
                static_cast<unsigned>(s % 60), static_cast<unsigned>(ms % 1000),
                levels[rng.below(10) < 8 ? 0 : rng.below(4)], static_cast<unsigned>(rng.below(16)),
                verbs[rng.below(verbs.size())], routes[rng.below(routes.size())],
                static_cast<unsigned>(rng.below(100000)), rng.below(20) == 0 ? 404u : 200u,
                static_cast<unsigned>(rng.below(60000)), static_cast<unsigned>(rng.below(250)));
            out.append(line, static_cast<std::size_t>(len));
        }
    }

    // Fixed-size little-endian records: an increasing id, small counters, a
    // few random bytes and zero padding, like a table dump.
    void records(std::size_t target, Rng& rng, std::string& out) const {
        // The id starts below 2^20 and rises by 1 to 3 per record, so ids strictly increase.
        std::uint32_t id = static_cast<std::uint32_t>(rng.below(1u << 20));
        while (out.size() < target) {
            // Zero-filled, so bytes 14-15 and 17-31 remain zero as padding.
            std::array<std::uint8_t, 32> r{};
            id += 1 + static_cast<std::uint32_t>(rng.below(3));
            const std::uint32_t count = static_cast<std::uint32_t>(rng.below(1000));
            const std::uint64_t random = rng.next();
            // The id fills bytes 0-3 and count fills bytes 4-7, least significant byte first
            // whatever the host order; bytes 8-13 take six bytes of one draw, and byte 16 holds
            // 0-3.
            for (int i = 0; i < 4; ++i) r[i] = static_cast<std::uint8_t>(id >> (8 * i));
            for (int i = 0; i < 4; ++i) r[4 + i] = static_cast<std::uint8_t>(count >> (8 * i));
            for (int i = 0; i < 6; ++i) r[8 + i] = static_cast<std::uint8_t>(random >> (8 * i));
            r[16] = static_cast<std::uint8_t>(rng.below(4));
            out.append(reinterpret_cast<const char*>(r.data()), r.size());
        }
    }

    void noise(std::size_t target, Rng& rng, std::string& out) const {
        while (out.size() < target) {
            const std::uint64_t v = rng.next();
            out.append(reinterpret_cast<const char*>(&v), sizeof v);
        }
    }

    Vocabulary vocabulary_;
};

// Mix for the large file and the tree: about 3:1 overall under zstd level 3.
Kind pick_kind(Rng& rng) {
    // Shares: 45% text, 25% log, 15% records, 15% noise.
    const auto r = rng.below(100);
    if (r < 45) return Kind::Text;
    if (r < 70) return Kind::Log;
    if (r < 85) return Kind::Records;
    return Kind::Noise;
}

const char* extension_of(Kind kind) {
    switch (kind) {
        case Kind::Text: return ".txt";
        case Kind::Log: return ".log";
        case Kind::Records: return ".dat";
        case Kind::Noise: return ".bin";
    }
    return ".bin";
}

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open or write leaves the stream failed, so one check here covers both; the program
    // then exits with status 1.
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// Streams blocks of mixed kinds into one file, a few MiB at a time.
void write_large(const fs::path& path, std::uint64_t size, const ContentWriter& content, Rng& rng, bool noise_only) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    std::string block;
    std::uint64_t done = 0;
    while (done < size) {
        block.clear();
        // A block grows until it holds 4 MiB or the rest of the file; its last piece can carry it
        // past 4 MiB by up to one piece.
        while (block.size() < (4u << 20) && done + block.size() < size) {
            // Each piece is 64 KiB plus a draw below 960 KiB, cut to what remains, so with 100 KiB
            // left a 500 KiB draw becomes 100 KiB.
            const std::size_t want = static_cast<std::size_t>(
                std::min<std::uint64_t>((64u << 10) + rng.below(960u << 10), size - done - block.size()));
            content.append(noise_only ? Kind::Noise : pick_kind(rng), want, rng, block);
        }
        f.write(block.data(), static_cast<std::streamsize>(block.size()));
        done += block.size();
    }
    // Stream errors stay set, so this one check after the loop also catches a failed write in an
    // earlier block.
    if (!f) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
}

// Folders first (each below a random earlier one, at most six deep), then
// files of log-normal sizes scaled to the wanted total, spread over them.
void write_tree(const fs::path& root, std::size_t files, std::uint64_t total, const ContentWriter& content, Rng& rng) {
    // One folder per 16 files, at least one, so 20000 files give 1250 folders, with folder 0 being
    // the root itself.
    const std::size_t folder_count = std::max<std::size_t>(1, files / 16);
    std::vector<fs::path> folders{root};
    std::vector<int> depth{0};
    for (std::size_t i = 1; i < folder_count; ++i) {
        std::size_t parent = rng.below(folders.size());
        while (depth[parent] >= 6) parent = rng.below(folders.size());
        char name[32];
        std::snprintf(name, sizeof name, "dir-%04zu", i);
        folders.push_back(folders[parent] / name);
        depth.push_back(depth[parent] + 1);
    }
    for (const auto& f : folders) fs::create_directories(f);

    // All weights are drawn before any content, which fixes the Rng order; drawing them inside the
    // file loop would change every file.
    std::vector<double> weights(files);
    double sum = 0;
    for (auto& w : weights) {
        w = std::exp(8.3 + 1.3 * rng.normal());  // median about 4 KiB
        sum += w;
    }
    std::string bytes;
    for (std::size_t i = 0; i < files; ++i) {
        // Each size is its weight's share of total, truncated and capped at 16 MiB, so the tree
        // never exceeds total; a weight of 1% of the sum with 212 MiB gives about 2.12 MiB.
        const auto size = std::min<std::uint64_t>(static_cast<std::uint64_t>(weights[i] / sum * static_cast<double>(total)),
                                                  16u << 20);
        // Files 0, 97, 194 and so on are always noise, in addition to the noise pick_kind chooses.
        const Kind kind = i % 97 == 0 ? Kind::Noise : pick_kind(rng);
        bytes.clear();
        content.append(kind, size, rng, bytes);
        char name[32];
        std::snprintf(name, sizeof name, "file-%05zu%s", i, extension_of(kind));
        write_file(folders[rng.below(folders.size())] / name, bytes);
    }
}

std::uint64_t number(const char* text) {
    char* end = nullptr;
    const std::uint64_t v = std::strtoull(text, &end, 10);
    // Rejects an empty argument (end == text) and any trailing text, such as "12k".
    if (*end != '\0' || end == text) {
        std::fprintf(stderr, "not a number: %s\n", text);
        std::exit(2);
    }
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    fs::path out;
    std::uint64_t seed = 20261217, large_mib = 256, files = 20000, tree_mib = 212, random_mib = 128;
    // Options are read in pairs; stopping at i + 1 < argc leaves a trailing option without a value
    // to the check below.
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string arg = argv[i];
        if (arg == "--out") out = argv[i + 1];
        else if (arg == "--seed") seed = number(argv[i + 1]);
        else if (arg == "--large-mib") large_mib = number(argv[i + 1]);
        else if (arg == "--files") files = number(argv[i + 1]);
        else if (arg == "--tree-mib") tree_mib = number(argv[i + 1]);
        else if (arg == "--random-mib") random_mib = number(argv[i + 1]);
        else {
            std::fprintf(stderr, "unknown option %s\n", arg.c_str());
            return 2;
        }
    }
    // argc counts the program name, so complete pairs leave it odd; an even argc means a value is
    // missing. A missing --out also fails here.
    if (out.empty() || argc % 2 == 0) {
        std::fprintf(stderr,
                     "usage: bench_corpus --out DIR [--seed N] [--large-mib N] [--files N] [--tree-mib N] "
                     "[--random-mib N]\n");
        return 2;
    }

    // Every parameter goes into the stamp, so changing any one forces a full rewrite.
    const std::string stamp_text = "corpus v1 seed " + std::to_string(seed) + " large " + std::to_string(large_mib) +
                                   " files " + std::to_string(files) + " tree " + std::to_string(tree_mib) +
                                   " random " + std::to_string(random_mib) + "\n";
    const fs::path stamp = out / "corpus.stamp";
    {
        std::ifstream in(stamp);
        // A missing stamp reads as an empty string and cannot match.
        std::string existing((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (existing == stamp_text) {
            std::printf("corpus in %s is current\n", out.c_str());
            return 0;
        }
    }

    // Old parts are deleted first, so a smaller tree does not keep files from an earlier, larger
    // run.
    for (const char* part : {"large", "tree", "random"}) fs::remove_all(out / part);
    // The stamp is removed before writing and written last, so a run that stops partway leaves no
    // stamp and the next run starts over.
    fs::remove(stamp);
    for (const char* part : {"large", "random"}) fs::create_directories(out / part);

    const ContentWriter content(seed);
    // One Rng feeds all three parts in this order, so reordering the calls changes every part
    // after the first.
    Rng rng(seed);
    // Shifting by 20 turns MiB into bytes, so 256 becomes 268435456.
    write_large(out / "large" / "large.bin", large_mib << 20, content, rng, false);
    write_tree(out / "tree", files, tree_mib << 20, content, rng);
    write_large(out / "random" / "random.bin", random_mib << 20, content, rng, true);
    write_file(stamp, stamp_text);
    std::printf("corpus written to %s\n", out.c_str());
    return 0;
}
