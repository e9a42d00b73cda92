#pragma once
// What the fake powershell.exe and the tests that place it agree on: the files
// it reads and writes in its own folder, and the exit code that means it found
// the way it was started wrong.

#include <string_view>

namespace orvanta::test::fake_powershell {

// Written by the test before the run, one "key value" per line (UTF-8):
//   exit <code>         the exit code to end with
//   stdout <hex>        bytes to write to standard output, no terminator added
//   stderr-bytes <n>    this many bytes to write to standard error first
//   cwd <path>          the current directory the child must have inherited
//   env <NAME>=<value>  a variable the child must have inherited
inline constexpr std::wstring_view kControlFile = L"powershell-control.txt";
// One line per start, appended before anything is checked: the confirmation
// literal found in the script ("$true", "$false", or "?" when neither).
inline constexpr std::wstring_view kRunsFile = L"powershell-runs.txt";
// Every contract point that did not hold, one line each; absent when all held.
inline constexpr std::wstring_view kReportFile = L"powershell-report.txt";
// The exit code after a contract failure: no prompt outcome uses it.
inline constexpr int kContractBroken = 86;

}  // namespace orvanta::test::fake_powershell
