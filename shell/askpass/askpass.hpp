#pragma once
// orvanta-askpass: the password prompt behind the command program on Linux.
// Exit codes and output follow the Windows dialog script: 0 with the password
// on standard output (no terminator), 2 cancelled or no way to ask, 3 the two
// entries of confirmation mode differ.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvanta::askpass {

// Text that may hold a password: wiped before its storage is released.
class SecretText {
public:
    SecretText() = default;
    SecretText(const SecretText&) = delete;
    SecretText& operator=(const SecretText&) = delete;
    SecretText(SecretText&& other) noexcept : bytes_(std::move(other.bytes_)) {}
    SecretText& operator=(SecretText&&) = delete;
    ~SecretText();

    void append(const char* data, std::size_t size);
    void drop_last() { bytes_.pop_back(); }
    [[nodiscard]] const char* data() const { return bytes_.data(); }
    [[nodiscard]] std::size_t size() const { return bytes_.size(); }
    [[nodiscard]] bool operator==(const SecretText& other) const { return bytes_ == other.bytes_; }

private:
    std::vector<char> bytes_;
};

// One way of asking: a graphical dialog tool or the controlling terminal.
class Prompter {
public:
    virtual ~Prompter() = default;
    // The entered text, or nothing when the user cancelled.
    [[nodiscard]] virtual std::optional<SecretText> ask(const std::string& message) = 0;
    virtual void show_mismatch() = 0;
};

// A dialog tool (zenity or kdialog) when a display is set and one is installed.
[[nodiscard]] std::unique_ptr<Prompter> open_dialog_tool();
// The controlling terminal, with echo off while a password is typed.
[[nodiscard]] std::unique_ptr<Prompter> open_terminal();

}  // namespace orvanta::askpass
