// The zone mark on Windows: the stream named "Zone.Identifier" that the system
// gives downloaded files. The streams are planted and read back here by path,
// as the system's own tools do; the code under test only ever works on open
// handles. Where the file system keeps no streams (Wine keeps none), reading
// finds no mark and extraction goes on exactly as for an unmarked archive.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "orvanta/core/extraction.hpp"
#include "orvanta/core/writer.hpp"
#include "orvanta/platform/file.hpp"
#include "orvanta/platform/stream.hpp"
#include "orvanta/platform/zone_mark.hpp"
#include "support/test_support.hpp"

namespace orvanta::test {
namespace {

using platform::ZoneMark;

const ZoneMark kMark = [] {
    const std::string text = "[ZoneTransfer]\r\nZoneId=3\r\nReferrerUrl=https://example.org/\r\n";
    return ZoneMark(text.begin(), text.end());
}();

std::wstring stream_path(const fs::path& file) { return file.native() + L":Zone.Identifier"; }

// Writes the stream by path; false when the system refuses.
bool plant_mark(const fs::path& file, const ZoneMark& mark) {
    HANDLE h = ::CreateFileW(stream_path(file).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    const BOOL ok = ::WriteFile(h, mark.data(), static_cast<DWORD>(mark.size()), &put, nullptr);
    ::CloseHandle(h);
    return ok && put == mark.size();
}

// The stream's bytes read by path, or nothing when the object has no such stream.
std::optional<ZoneMark> stream_of(const fs::path& object) {
    HANDLE h = ::CreateFileW(stream_path(object).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    ZoneMark bytes(platform::kMaxZoneMarkSize + 1);
    DWORD got = 0;
    const BOOL ok = ::ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    ::CloseHandle(h);
    if (!ok) return std::nullopt;
    bytes.resize(got);
    return bytes;
}

std::optional<ZoneMark> mark_read_through_handle(const fs::path& file) {
    auto opened = platform::File::open_read(file);
    EXPECT_TRUE(opened) << file;
    if (!opened) return std::nullopt;
    return platform::read_zone_mark(*opened);
}

// Whether this file system keeps streams at all, asked once.
bool system_keeps_streams() {
    static const bool keeps = [] {
        TempDir dir;
        write_file(dir / "probe", "probe");
        const bool planted = plant_mark(dir / "probe", kMark);
        const bool read_back = mark_read_through_handle(dir / "probe") == kMark;
        std::cout << "[ zone mark ] planting a stream by path " << (planted ? "succeeded" : "failed")
                  << "; reading it through the file's handle " << (read_back ? "found it" : "found no mark")
                  << "; the files in the folder: ";
        for (const std::string& name : list_tree(dir.path())) std::cout << '"' << name << "\" ";
        std::cout << '\n';
        return read_back;
    }();
    return keeps;
}

const std::vector<std::pair<std::string, std::string>> kFiles = {
    {"src/a.txt", "alpha"},
    {"src/docs/b.txt", "beta"},
    {"src/docs/sub/c.txt", std::string(100000, 'c')},
    {"src/empty.txt", ""},
};
const std::vector<std::string> kFolders = {"src", "src/docs", "src/docs/sub", "src/docs/none"};

// A marked archive of the tree, at dir / "in.orv".
fs::path marked_archive(const TempDir& dir) {
    for (const std::string& folder : kFolders) fs::create_directories(dir / folder);
    for (const auto& [path, content] : kFiles) write_file(dir / path, content);
    const fs::path archive = dir / "in.orv";
    const auto written = core::create_archive(archive, {dir / "src"}, {});
    EXPECT_TRUE(written) << (written ? "" : written.error().message());
    plant_mark(archive, kMark);
    return archive;
}

TEST(ZoneMarkOnWindows, ExtractedFilesCarryTheArchivesMark) {
    const bool streams = system_keeps_streams();
    TempDir dir;
    const fs::path archive = marked_archive(dir);
    const fs::path dest = dir / "dest";
    const auto result = core::extract_archive(archive, dest, {});
    ASSERT_TRUE(result) << result.error().message();
    EXPECT_EQ(result->files, kFiles.size());

    std::vector<std::string> expected;
    for (const auto& [path, content] : kFiles) {
        EXPECT_EQ(read_file(dest / path), content) << path;
        expected.push_back(path);
        if (streams) {
            EXPECT_EQ(stream_of(dest / path), kMark) << path;
        }
    }
    for (const std::string& folder : kFolders) {
        expected.push_back(folder);
        if (streams) {
            EXPECT_EQ(stream_of(dest / folder), std::nullopt) << folder;
        }
    }
    // Nothing beside the entries: no stream ever became a file of its own.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(list_tree(dest), expected);
}

TEST(ZoneMarkOnWindows, AnUnmarkedArchiveLeavesFilesUnmarked) {
    const bool streams = system_keeps_streams();
    TempDir dir;
    for (const std::string& folder : kFolders) fs::create_directories(dir / folder);
    for (const auto& [path, content] : kFiles) write_file(dir / path, content);
    ASSERT_TRUE(core::create_archive(dir / "in.orv", {dir / "src"}, {}));
    ASSERT_TRUE(core::extract_archive(dir / "in.orv", dir / "dest", {}));
    for (const auto& [path, content] : kFiles) {
        EXPECT_EQ(read_file(dir / "dest" / path), content) << path;
        if (streams) {
            EXPECT_EQ(stream_of(dir / "dest" / path), std::nullopt) << path;
        }
    }
}

TEST(ZoneMarkOnWindows, BackendWritesAndReadsThroughHandles) {
    const bool streams = system_keeps_streams();
    TempDir dir;
    struct Case {
        const char* name;
        ZoneMark mark;
        bool read_back;  // where streams are kept
    };
    const Case cases[] = {
        {"ordinary", kMark, true},
        {"largest", ZoneMark(platform::kMaxZoneMarkSize, 'x'), true},
        {"oversized", ZoneMark(platform::kMaxZoneMarkSize + 1, 'x'), false},
    };
    for (const Case& c : cases) {
        const fs::path file = dir / c.name;
        {
            auto created = platform::File::create_new(file);
            ASSERT_TRUE(created) << c.name;
            ASSERT_TRUE(platform::write_all(*created, platform::Bytes(reinterpret_cast<const std::uint8_t*>("body"), 4)));
            const auto written = platform::write_zone_mark(*created, c.mark);
            EXPECT_EQ(written.has_value(), streams) << c.name << (written ? "" : ": " + written.error().message());
            if (!written) std::cout << "[ zone mark ] writing through the handle: " << written.error().message() << '\n';
        }
        EXPECT_EQ(read_file(file), "body") << c.name;
        const auto read = mark_read_through_handle(file);
        if (streams && c.read_back) {
            EXPECT_EQ(read, c.mark) << c.name;
        } else {
            EXPECT_EQ(read, std::nullopt) << c.name;
        }
    }
    // The file's own folder holds only the files: no stream turned into a name.
    EXPECT_EQ(list_tree(dir.path()), (std::vector<std::string>{"largest", "ordinary", "oversized"}));
}

}  // namespace
}  // namespace orvanta::test
