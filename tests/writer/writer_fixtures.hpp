#pragma once
// Helpers shared by the writer tests that run everywhere and those that need
// posix file systems (links, permission bits, narrow names).

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "orvanta/core/format/container.hpp"
#include "orvanta/core/writer.hpp"
#include "orvanta/platform/file.hpp"
#include "support/test_support.hpp"

namespace orvanta::test {

inline core::Result<core::Manifest> reopen(const fs::path& archive) {
    auto file = platform::File::open_read(archive);
    if (!file) return std::unexpected(core::Error(file.error()));
    return core::read_manifest_frame(*file);
}

inline std::vector<std::string> paths_of(const core::Manifest& m) {
    std::vector<std::string> out;
    for (const auto& e : m.entries) out.push_back(e.path);
    return out;
}

// Inputs the writer refuses while listing them, before any output exists.
struct RefusalCase {
    const char* name;
    std::function<std::vector<fs::path>(const TempDir&)> inputs;
    core::ErrorKind kind;
    std::string message;  // empty: only the kind is checked
};

inline void expect_refused_without_output(const std::vector<RefusalCase>& cases) {
    for (const auto& c : cases) {
        TempDir dir;
        const auto out = dir / "out.orv";
        auto written = core::create_archive(out, c.inputs(dir), {});
        ASSERT_FALSE(written) << c.name;
        EXPECT_EQ(written.error().kind(), c.kind) << c.name << ": " << written.error().message();
        if (!c.message.empty()) {
            EXPECT_EQ(written.error().message(), c.message) << c.name;
        }
        EXPECT_FALSE(fs::exists(fs::symlink_status(out))) << c.name;
    }
}

}  // namespace orvanta::test
