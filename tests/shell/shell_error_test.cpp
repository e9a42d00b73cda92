// The report line of ShellError: message, then ": " and every cause in order.
#include <gtest/gtest.h>

#include <cerrno>

#include "orvanta/shell/shell_error.hpp"

namespace orvanta::shell {
namespace {

using platform::IoError;
using platform::IoErrorKind;

struct ReportCase {
    std::string name;
    ShellError error;
    std::string line;
};

TEST(ShellError, ReportLine) {
    // The system's own text for the code, whichever system this is.
    const std::string not_found = IoError::from_os(ENOENT).message();
    const std::vector<ReportCase> cases = {
        {"message alone", ShellError::from_message("expected archive path"), "expected archive path"},
        {"context around an I/O error",
         ShellError::with_context("failed to show password prompt",
                                  {IoError::custom(IoErrorKind::NotFound, "program not found").message()}),
         "failed to show password prompt: program not found"},
        {"context around a chain of two",
         ShellError::with_context("outer", {"middle", "inner"}), "outer: middle: inner"},
        {"repeated causes are all kept", ShellError::with_context("a", {"b", "b", "b"}), "a: b: b: b"},
        // Io's own message already holds the I/O text, which is also its cause.
        {"core Io error", ShellError::from_error(core::Error(IoError::from_os(ENOENT))),
         "I/O error: " + not_found + ": " + not_found},
        {"core error with a CBOR cause", ShellError::from_error(core::Error(core::CborError{"trailing data", 162})),
         "manifest encoding error: trailing data at offset 162: trailing data at offset 162"},
        {"core error without a cause", ShellError::from_error(core::Error::invalid_password()),
         "invalid password or corrupted encrypted data"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.error.report_line(), c.line) << c.name;
}

}  // namespace
}  // namespace orvanta::shell
