#pragma once
// Paths of the built programs that these tests run. test_support's
// shell_program() is compiled without the build's path, so the path given to
// this test program is used instead.

#include <filesystem>

namespace orvanta::test {

inline std::filesystem::path built_shell() { return ORVANTA_SHELL_PATH; }
inline std::filesystem::path built_password_probe() { return ORVANTA_PASSWORD_PROBE_PATH; }

}  // namespace orvanta::test
