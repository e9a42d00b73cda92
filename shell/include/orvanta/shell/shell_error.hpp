#pragma once
// The command program's reportable error: one message line and an ordered
// chain of cause messages.

#include <expected>
#include <string>
#include <vector>

#include "orvanta/core/error.hpp"

namespace orvanta::shell {

struct ShellError {
    std::string message;
    std::vector<std::string> causes;

    // A message of the command program itself; no cause.
    [[nodiscard]] static ShellError from_message(std::string text) { return {std::move(text), {}}; }
    // A core error, unchanged: its message and its own cause chain.
    [[nodiscard]] static ShellError from_error(const core::Error& error) {
        return {error.message(), error.cause_messages()};
    }
    // A context message around a lower-level error, which becomes the first cause.
    [[nodiscard]] static ShellError with_context(std::string context, std::vector<std::string> wrapped_chain) {
        return {std::move(context), std::move(wrapped_chain)};
    }

    // The report line without its line feed: message, then ": " and each cause.
    [[nodiscard]] std::string report_line() const {
        std::string line = message;
        for (const auto& cause : causes) line += ": " + cause;
        return line;
    }
};

template <class T>
using ShellResult = std::expected<T, ShellError>;

}  // namespace orvanta::shell
