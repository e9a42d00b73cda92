// Test helper: asks for a password the way the flows do and shows the outcome,
// so a test can place it beside a fake orvanta-askpass in a temporary folder.
// Only tests run it; the product itself never prints a password.
#include <string>

#include "orvanta/platform/system.hpp"
#include "orvanta/shell/password_prompt.hpp"

int main(int argc, char** argv) {
    orvanta::platform::prepare_standard_streams();
    const bool confirm = argc > 1 && std::string(argv[1]) == "confirm";
    const auto password = orvanta::shell::ask_password(confirm);
    if (!password) {
        orvanta::platform::write_stderr(password.error().report_line() + "\n");
        return 1;
    }
    orvanta::platform::write_stdout(password->view());
    return 0;
}
