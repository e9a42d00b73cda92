// orvanta-askpass [--confirm]
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "askpass.hpp"

namespace {

// Exit statuses for the parent: 0 with the password on standard output, 2 for cancel (also bad
// arguments or no prompter), 3 for mismatch, 1 when the write fails. The dialog script uses the
// same 2 and 3.
constexpr int kEntered = 0;
constexpr int kCancelled = 2;
constexpr int kMismatch = 3;

// Loops over partial writes and retries EINTR; a zero-byte write counts as failure so the loop
// cannot spin.
bool write_all(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace orvanta::askpass;
    const bool confirm = argc == 2 && std::strcmp(argv[1], "--confirm") == 0;
    // Only a lone "--confirm" is accepted; any other argument ends as a cancel, before any prompt.
    if (argc > 2 || (argc == 2 && !confirm)) return kCancelled;

    std::unique_ptr<Prompter> prompter = open_dialog_tool();
    // The dialog tool comes first; the controlling terminal is the fallback.
    if (!prompter) prompter = open_terminal();
    if (!prompter) return kCancelled;

    auto password = prompter->ask("Password:");
    if (!password) return kCancelled;
    if (confirm) {
        const auto again = prompter->ask("Confirm password:");
        if (!again) return kCancelled;
        if (!(*again == *password)) {
            prompter->show_mismatch();
            return kMismatch;
        }
    }
    // A password that did not reach the caller whole must not count as entered.
    return write_all(STDOUT_FILENO, password->data(), password->size()) ? kEntered : 1;
}
