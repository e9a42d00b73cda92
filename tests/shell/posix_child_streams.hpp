#pragma once
// Starting a program with standard streams that run_program cannot set up:
// a descriptor that is closed, or a pipe whose reading end is already gone.

#include <filesystem>
#include <string>
#include <vector>

namespace orvanta::test {

enum class StreamSetup { Captured, Closed, BrokenPipe };

struct StreamRun {
    int exit_code = -1;    // -1 when the program was ended by a signal
    int end_signal = 0;    // the signal that ended it, 0 when it exited
    std::string out;       // what a Captured standard output received
    std::string err;       // what a Captured standard error received
};

// Runs program with args (argv[0] is the program path). SIGPIPE is reset to its
// default in the child, so a program that does not guard against broken pipes
// is ended by it.
[[nodiscard]] StreamRun run_with_streams(const std::filesystem::path& program, const std::vector<std::string>& args,
                                         StreamSetup out, StreamSetup err);

}  // namespace orvanta::test
