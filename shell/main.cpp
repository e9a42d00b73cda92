// orvanta-shell: the command program that does all archive work.
#include "orvanta/platform/system.hpp"
#include "orvanta/shell/dispatch.hpp"

int main(int argc, char** argv) {
    orvanta::platform::prepare_standard_streams();
    return orvanta::shell::run_command_program(orvanta::platform::process_arguments(argc, argv));
}
