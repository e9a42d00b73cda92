// Invoke on Windows: real processes started from a loaded copy of the module,
// with the command line each one received.

#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <deque>
#include <thread>

#include "support/test_support.hpp"
#include "windows_host.hpp"

namespace {

using namespace orvanta::explorer_test;
using orvanta::explorer::all_command_kinds;
using Args = std::vector<std::string>;

// Failure codes the fake items and array are set to return. The module is expected to pass them
// back unchanged.
constexpr HRESULT no_file_system_path = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT array_failure = static_cast<HRESULT>(0x80040201u);

// Members are built in order: temp first, then extension inside it, then program, which reads
// extension. SetUp clears the thread's originated error, so a record left by an earlier test is
// not seen.
class Launch : public ::testing::Test {
protected:
    void SetUp() override { clear_originated_error(); }

    orvanta::test::TempDir temp;
    LoadedExtension extension{temp / "Orvanta Tools", true};
    // The program as the module finds it beside itself.
    std::string program = path_utf8(loaded_module_path(extension).parent_path() / "orvanta-shell.exe");

    // The deque is not changed after it is built, so the pointers taken to its items stay valid.
    // After Invoke, every reference taken on the array and on each item must be released, so a
    // leaked reference fails the test.
    static HRESULT invoke(const LoadedExtension& on, CommandKind kind, const std::vector<std::u16string>& paths) {
        std::deque<FakeItem> items(paths.begin(), paths.end());
        std::vector<FakeItem*> pointers;
        for (auto& item : items) pointers.push_back(&item);
        FakeItemArray array(pointers);
        const HRESULT hr = on.command(kind)->Invoke(&array, nullptr);
        EXPECT_EQ(array.outstanding(), 0u);
        for (const auto& item : items) EXPECT_EQ(item.outstanding(), 0u);
        return hr;
    }
    HRESULT invoke(CommandKind kind, const std::vector<std::u16string>& paths) {
        return invoke(extension, kind, paths);
    }

    // Every run started so far, apart from a last one started only to know that
    // the earlier ones had time to record themselves.
    std::vector<ShellRun> runs_before_sentinel() {
        const std::size_t before = recorded_runs(extension.folder()).size();
        EXPECT_EQ(invoke(CommandKind::Compress, {u"sentinel"}), S_OK);
        // Waits until at least one more run is recorded, the sentinel's or an earlier one's.
        auto runs = wait_for_runs(extension.folder(), before + 1);
        // A run started before the sentinel may still be writing its record. The half-second pause
        // and the second read give it time to appear.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        runs = recorded_runs(extension.folder());
        // Only the sentinel's exact arguments are removed. Any other run remains and fails callers
        // that expect none.
        std::erase_if(runs, [&](const ShellRun& r) { return r.args == Args{program, "compress", "sentinel"}; });
        return runs;
    }

    // Requires that the module originated an error on this thread and that both its code and its
    // text match exactly.
    static void expect_error_text(HRESULT code, std::u16string_view text) {
        const auto error = last_originated_error();
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, code);
        EXPECT_EQ(error->text, text);
    }
};

// Each case adds exactly one run, so started counts them, and runs.back() is the newest because
// recorded_runs orders runs by creation time. The program's folder "Orvanta Tools" holds a space,
// so the line always starts with the program quoted.
TEST_F(Launch, CompressCommandsStartOneProcessWithAllPaths) {
    struct Case {
        CommandKind kind;
        std::vector<std::u16string> paths;
        std::string line_tail;  // what follows the quoted program
        Args args_tail;         // what follows the program
    };
    const std::vector<Case> cases = {
        {CommandKind::Compress, {u"C:\\data\\one.txt"}, " compress C:\\data\\one.txt", {"compress", "C:\\data\\one.txt"}},
        {CommandKind::CompressEncrypt, {u"C:\\data\\one.txt"}, " compress-encrypt C:\\data\\one.txt",
         {"compress-encrypt", "C:\\data\\one.txt"}},
        {CommandKind::Compress, {u"C:\\data\\one.txt", u"C:\\data\\folder", u"D:\\three.txt"},
         " compress C:\\data\\one.txt C:\\data\\folder D:\\three.txt",
         {"compress", "C:\\data\\one.txt", "C:\\data\\folder", "D:\\three.txt"}},
        {CommandKind::CompressEncrypt, {u"C:\\data\\one.txt", u"C:\\data\\folder", u"D:\\three.txt"},
         " compress-encrypt C:\\data\\one.txt C:\\data\\folder D:\\three.txt",
         {"compress-encrypt", "C:\\data\\one.txt", "C:\\data\\folder", "D:\\three.txt"}},
    };
    std::size_t started = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line_tail);
        ASSERT_EQ(invoke(c.kind, c.paths), S_OK);
        const auto runs = wait_for_runs(extension.folder(), ++started);
        ASSERT_EQ(runs.size(), started);
        EXPECT_EQ(runs.back().command_line, "\"" + program + "\"" + c.line_tail);
        Args args{program};
        args.insert(args.end(), c.args_tail.begin(), c.args_tail.end());
        EXPECT_EQ(runs.back().args, args);
    }
    // None of these launches may originate an error.
    EXPECT_FALSE(last_originated_error());
}

TEST_F(Launch, EveryPathArrivesAsOneUnchangedArgument) {
    struct Case {
        std::u16string path;
        std::string on_the_line;
    };
    const std::vector<Case> cases = {
        {u"C:\\My Files\\a.txt", "\"C:\\My Files\\a.txt\""},
        {u"C:\\tab\there", "\"C:\\tab\there\""},
        {u"C:\\say \"hi\"", "\"C:\\say \\\"hi\\\"\""},
        {u"C:\\quote\"only", "C:\\quote\\\"only"},
        {u"C:\\back\\slash\\", "C:\\back\\slash\\"},
        {u"C:\\ends with\\", "\"C:\\ends with\\\\\""},
        {u"C:\\two\\\\\"q", "C:\\two\\\\\\\\\\\"q"},
        {u"", "\"\""},
        {u"C:\\\u00DCber Stra\u00DFe \U0001F600\\\u65E5\u672C.txt",
         "\"C:\\\xC3\x9C" "ber Stra\xC3\x9F" "e \xF0\x9F\x98\x80\\\xE6\x97\xA5\xE6\x9C\xAC.txt\""},
    };
    // All paths go into one Compress call, so one process must receive them all.
    std::vector<std::u16string> paths;
    std::string line = "\"" + program + "\" compress";
    Args args{program, "compress"};
    for (const auto& c : cases) {
        paths.push_back(c.path);
        line += " " + c.on_the_line;
        // Splitting the line must give back each path's UTF-8 exactly, with no path split, joined
        // or altered.
        args.push_back(utf8(c.path));
    }
    ASSERT_EQ(invoke(CommandKind::Compress, paths), S_OK);
    const auto runs = wait_for_runs(extension.folder(), 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].command_line, line);
    EXPECT_EQ(runs[0].args, args);
}

// One process is started per archive, in selection order. Only the second path holds a space, so
// only that one is quoted.
TEST_F(Launch, ExtractToFolderStartsOneProcessPerItemInOrder) {
    ASSERT_EQ(invoke(CommandKind::ExtractToFolder, {u"C:\\data\\a.orv", u"C:\\My Files\\b.orv", u"C:\\data\\c.orv"}),
              S_OK);
    const auto runs = wait_for_runs(extension.folder(), 3);
    ASSERT_EQ(runs.size(), 3u);
    const std::string quoted = "\"" + program + "\"";
    EXPECT_EQ(runs[0].command_line, quoted + " extract-to-folder C:\\data\\a.orv");
    EXPECT_EQ(runs[1].command_line, quoted + " extract-to-folder \"C:\\My Files\\b.orv\"");
    EXPECT_EQ(runs[2].command_line, quoted + " extract-to-folder C:\\data\\c.orv");
    EXPECT_EQ(runs[1].args, (Args{program, "extract-to-folder", "C:\\My Files\\b.orv"}));
    EXPECT_FALSE(last_originated_error());
}

TEST_F(Launch, EmptySelectionStartsNothing) {
    // An empty selection succeeds for every command kind. The sentinel check then shows that no
    // process was started, rather than one not yet being recorded.
    for (const auto kind : all_command_kinds) EXPECT_EQ(invoke(kind, {}), S_OK);
    EXPECT_TRUE(runs_before_sentinel().empty());
}

TEST_F(Launch, NullItemArrayIsRefused) {
    EXPECT_EQ(extension.command(CommandKind::Compress)->Invoke(nullptr, nullptr), E_POINTER);
}

// Only the third item is broken, so the two valid items before it show that nothing starts once
// any part of the selection cannot be read. Only the surrogate case has the module originate text;
// the others pass the array's or item's code back with no text.
TEST_F(Launch, UnreadableSelectionStartsNothing) {
    struct Case {
        const char* name;
        bool third_without_path;
        std::u16string third_path;
        bool count_fails;
        bool item_fails;
        HRESULT expected;
        std::u16string text;
    };
    const std::vector<Case> cases = {
        {"item without a file-system path", true, u"", false, false, no_file_system_path, u""},
        {"unpaired surrogate", false, std::u16string(u"C:\\x") + char16_t{0xD800}, false, false, E_FAIL,
         u"selected path is not valid UTF-16"},
        {"count fails", false, u"C:\\c", true, false, array_failure, u""},
        {"item fails", false, u"C:\\c", false, true, array_failure, u""},
    };
    for (const auto kind : all_command_kinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            clear_originated_error();
            FakeItem first(u"C:\\a");
            FakeItem second(u"C:\\b");
            FakeItem third = c.third_without_path ? FakeItem(no_file_system_path) : FakeItem(c.third_path);
            FakeItemArray array({&first, &second, &third});
            if (c.count_fails) array.count_failure = array_failure;
            if (c.item_fails) array.item_failure = {{2, array_failure}};
            EXPECT_EQ(extension.command(kind)->Invoke(&array, nullptr), c.expected);
            // References must be released on failure too.
            EXPECT_EQ(array.outstanding(), 0u);
            if (c.text.empty()) {
                EXPECT_FALSE(last_originated_error());
            } else {
                expect_error_text(c.expected, c.text);
            }
        }
    }
    EXPECT_TRUE(runs_before_sentinel().empty());
}

TEST_F(Launch, MissingProgramFailsWithItsText) {
    // This folder gets no program, so the first start fails for every kind, and for
    // ExtractToFolder the second path is never reached.
    const LoadedExtension without_shell(temp / "no shell", false);
    for (const auto kind : all_command_kinds) {
        clear_originated_error();
        EXPECT_EQ(invoke(without_shell, kind, {u"C:\\data\\a.orv", u"C:\\data\\b.orv"}), E_FAIL);
        expect_error_text(E_FAIL, u"failed to launch orvanta-shell.exe");
    }
}

// A command line longer than the system takes makes the second start fail: the
// first process keeps running and the third is never started.
TEST_F(Launch, ExtractToFolderStopsAtTheFirstFailedStart) {
    // 40000 units is more than the command-line length CreateProcess accepts, which is 32767
    // characters.
    const std::u16string too_long = u"C:\\data\\" + std::u16string(40000, u'x');
    EXPECT_EQ(invoke(CommandKind::ExtractToFolder, {u"C:\\data\\a.orv", too_long, u"C:\\data\\c.orv"}), E_FAIL);
    expect_error_text(E_FAIL, u"failed to launch orvanta-shell.exe");
    const auto runs = runs_before_sentinel();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].args, (Args{program, "extract-to-folder", "C:\\data\\a.orv"}));
}

TEST_F(Launch, ReturnsWhileTheProgramStillRuns) {
    // While "hold" exists the fake program keeps running. A run recorded with done false therefore
    // shows that Invoke returned before the process ended.
    orvanta::test::write_file(extension.folder() / "hold", "");
    ASSERT_EQ(invoke(CommandKind::ExtractToFolder, {u"C:\\data\\a.orv"}), S_OK);
    auto runs = wait_for_runs(extension.folder(), 1);
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_FALSE(runs[0].done);

    // Removing the hold lets the program write its ".done" marker. The loop re-reads the runs
    // until the marker shows or 60 seconds pass.
    std::filesystem::remove(extension.folder() / "hold");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!runs[0].done && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        runs = recorded_runs(extension.folder());
    }
    EXPECT_TRUE(runs[0].done);
}

// True once the file exists and no one holds it open any more: the program that
// writes it has finished with it.
bool finished_file(const fs::path& path) {
    // Sharing mode 0 asks for exclusive access. The open fails while any other handle to the file
    // is open, and also when the file does not exist yet.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    return true;
}

// Polls every 100 ms and returns false once 120 seconds have passed without the file being
// finished.
bool wait_until_finished(const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!finished_file(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

// The real program beside the module: Compress creates the archive, and Extract
// to folder unpacks it into a new folder beside it.
TEST(LaunchRealShell, CompressThenExtractToFolder) {
    const orvanta::test::TempDir temp;
    // No fake program is copied here; the real one is copied in its place.
    const LoadedExtension extension(temp / "Orvanta Tools", false);
    fs::copy_file(real_shell(), extension.folder() / "orvanta-shell.exe");
    const fs::path work = temp / "My Data";
    fs::create_directories(work / "sales" / "q1");
    orvanta::test::write_file(work / "sales" / "report.txt", "quarterly figures\n");
    orvanta::test::write_file(work / "sales" / "q1" / "jan.csv", "1,2,3\n");

    // The path goes through UTF-8 and back to UTF-16 to build the item's path.
    FakeItem folder(utf16(path_utf8(work / "sales")));
    FakeItemArray selection({&folder});
    ASSERT_EQ(extension.command(CommandKind::Compress)->Invoke(&selection, nullptr), S_OK);
    const fs::path archive = work / "sales.orv";
    ASSERT_TRUE(wait_until_finished(archive)) << "no archive appeared";

    // Renaming the source frees the name "sales" for the new folder the extraction creates beside
    // the archive. That folder then holds the archived "sales" folder, hence sales/sales.
    fs::rename(work / "sales", work / "original");
    FakeItem archive_item(utf16(path_utf8(archive)));
    FakeItemArray archives({&archive_item});
    ASSERT_EQ(extension.command(CommandKind::ExtractToFolder)->Invoke(&archives, nullptr), S_OK);
    ASSERT_TRUE(wait_until_finished(work / "sales" / "sales" / "q1" / "jan.csv")) << "nothing was extracted";
    // Extracted files appear under their names only once verified.
    EXPECT_EQ(orvanta::test::read_file(work / "sales" / "sales" / "q1" / "jan.csv"), "1,2,3\n");
    // Each extracted file is waited for separately, because one finished file does not show that
    // another is finished.
    ASSERT_TRUE(wait_until_finished(work / "sales" / "sales" / "report.txt"));
    EXPECT_EQ(orvanta::test::read_file(work / "sales" / "sales" / "report.txt"), "quarterly figures\n");
}

}  // namespace
