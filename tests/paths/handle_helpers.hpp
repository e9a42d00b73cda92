#pragma once
// Writing a small file through a directory handle, as extraction does.

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

#include "orvanta/platform/directory.hpp"
#include "orvanta/platform/stream.hpp"

namespace orvanta::test {

inline void write_through(platform::Directory& dir, const platform::NativePath& name, std::string_view content) {
    auto file = dir.create_new_file(name);
    ASSERT_TRUE(file.has_value()) << file.error().message();
    ASSERT_TRUE(platform::write_all(*file, {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}));
    ASSERT_TRUE(file->close());
}

}  // namespace orvanta::test
