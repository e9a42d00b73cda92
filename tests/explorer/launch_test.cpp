// Invoke: reading the selection and starting the (fake) command program beside
// the module.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <thread>

#include "extension_host.hpp"
#include "orvanta/com/services.hpp"
#include "support/test_support.hpp"

namespace {

using namespace orvanta::explorer_test;
namespace com = orvanta::com;
using Args = std::vector<std::string>;

// The failure a FakeItem without a path returns. The selection tests expect Invoke to pass it back
// unchanged and without originated text.
constexpr HRESULT no_file_system_path = static_cast<HRESULT>(0x80070057u);
// The failure injected into the array's count or item calls, expected back from Invoke as is.
constexpr HRESULT array_failure = static_cast<HRESULT>(0x80040201u);

class Launch : public ::testing::Test {
protected:
    // Clears the originated error left by an earlier test, so checks for no error see only this
    // test's calls.
    void SetUp() override { com::clear_originated_error(); }

    // Members are built in declaration order: the extension needs temp, and shell needs the
    // extension's folder.
    orvanta::test::TempDir temp;
    LoadedExtension extension{temp / "Orvanta Tools", true};
    std::string shell = (extension.folder() / "orvanta-shell").string();

    static HRESULT invoke(const LoadedExtension& on, CommandKind kind, std::vector<FakeItem*> items) {
        FakeItemArray array(std::move(items));
        // The array lives on the stack. The outstanding check below shows that Invoke released
        // every reference it took to the array.
        const HRESULT hr = on.command(kind)->Invoke(&array, nullptr);
        EXPECT_EQ(array.outstanding(), 0u);
        return hr;
    }
    HRESULT invoke(CommandKind kind, std::vector<FakeItem*> items) {
        return invoke(extension, kind, std::move(items));
    }

    // Every run started so far, apart from a last one started only to know that
    // the earlier ones had time to record themselves.
    std::vector<ShellCall> calls_before_sentinel() {
        // Taken before the sentinel starts, so the wait below asks for exactly one more run than
        // already existed.
        const std::size_t before = recorded_calls(extension.folder()).size();
        FakeItem sentinel(u"sentinel");
        EXPECT_EQ(invoke(CommandKind::Compress, {&sentinel}), S_OK);
        auto calls = wait_for_calls(extension.folder(), before + 1);
        // wait_for_calls can return once any run lands, not necessarily the sentinel. The pause
        // and the reread let late runs record themselves.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        calls = recorded_calls(extension.folder());
        // The sentinel is removed by its exact arguments, so any other run is kept in the result.
        std::erase_if(calls, [&](const ShellCall& c) { return c.args == Args{shell, "compress", "sentinel"}; });
        return calls;
    }

    static void expect_error_text(HRESULT code, std::u16string_view text) {
        const auto error = com::last_originated_error();
        // ASSERT_TRUE only leaves this helper, so the calling test goes on after a missing error.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code, code);
        EXPECT_EQ(error->text, text);
    }
};

// Drops pid and done so that runs compare by their arguments alone.
std::vector<Args> args_of(const std::vector<ShellCall>& calls) {
    std::vector<Args> out;
    for (const auto& call : calls) out.push_back(call.args);
    return out;
}

TEST_F(Launch, ExtractToFolderStartsOneProcessPerItemInOrder) {
    FakeItem a(u"/data/a.orv");
    FakeItem b(u"/data/b.orv");
    FakeItem c(u"/data/c.orv");
    ASSERT_EQ(invoke(CommandKind::ExtractToFolder, {&a, &b, &c}), S_OK);
    // Runs are sorted by pid, so this order is the order in which the extension started its
    // processes.
    EXPECT_EQ(args_of(wait_for_calls(extension.folder(), 3)),
              (std::vector<Args>{{shell, "extract-to-folder", "/data/a.orv"},
                                 {shell, "extract-to-folder", "/data/b.orv"},
                                 {shell, "extract-to-folder", "/data/c.orv"}}));
    for (const FakeItem* item : {&a, &b, &c}) {
        EXPECT_EQ(item->outstanding(), 0u);
        // Each item is asked once, and only for its file-system path.
        EXPECT_EQ(item->forms_asked(), std::vector<SIGDN>{SIGDN_FILESYSPATH});
    }
    EXPECT_FALSE(com::last_originated_error());
}

TEST_F(Launch, CompressCommandsStartOneProcessWithAllPaths) {
    const std::vector<std::pair<CommandKind, std::string>> cases = {{CommandKind::Compress, "compress"},
                                                                     {CommandKind::CompressEncrypt, "compress-encrypt"}};
    std::size_t started = 0;
    for (const auto& [kind, word] : cases) {
        FakeItem a(u"/data/one.txt");
        FakeItem b(u"/data/folder");
        FakeItem c(u"/data/three.txt");
        ASSERT_EQ(invoke(kind, {&a, &b, &c}), S_OK);
        // started carries over between kinds, so the second pass waits for two runs and checks the
        // latest.
        const auto calls = wait_for_calls(extension.folder(), ++started);
        ASSERT_EQ(calls.size(), started);
        EXPECT_EQ(calls.back().args, (Args{shell, word, "/data/one.txt", "/data/folder", "/data/three.txt"}));
    }
}

TEST_F(Launch, EveryPathArrivesAsOneUnchangedArgument) {
    const std::vector<std::pair<std::u16string, std::string>> paths = {
        {u"/data/My Files/a.txt", "/data/My Files/a.txt"},
        {u"/data/tab\there", "/data/tab\there"},
        {u"/data/say \"hi\"", "/data/say \"hi\""},
        {u"/data/back\\slash\\", "/data/back\\slash\\"},
        {u"/data/ends with\\", "/data/ends with\\"},
        {u"", ""},
        {u"/data/\u00FCber \U0001F600", "/data/\xC3\xBC" "ber \xF0\x9F\x98\x80"},
    };
    // A deque because FakeItem holds a mutex and cannot move; emplace_back on a deque never moves
    // existing elements, so the pointers below stay valid.
    std::deque<FakeItem> items;
    Args expected{shell, "compress"};
    for (const auto& [wide, utf8] : paths) {
        items.emplace_back(wide);
        expected.push_back(utf8);
    }
    std::vector<FakeItem*> pointers;
    for (auto& item : items) pointers.push_back(&item);
    ASSERT_EQ(invoke(CommandKind::Compress, pointers), S_OK);
    const auto calls = wait_for_calls(extension.folder(), 1);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, expected);
}

TEST_F(Launch, EmptySelectionStartsNothing) {
    for (const auto kind : orvanta::explorer::all_command_kinds) EXPECT_EQ(invoke(kind, {}), S_OK);
    // The sentinel run confirms that none of the empty invocations started a process.
    EXPECT_TRUE(calls_before_sentinel().empty());
}

TEST_F(Launch, NullItemArrayIsRefused) {
    EXPECT_EQ(extension.command(CommandKind::Compress)->Invoke(nullptr, nullptr), E_POINTER);
}

struct SelectionFailure {
    const char* name;
    std::function<void(FakeItemArray&)> break_array;  // may be empty
    bool bad_third_item;
    std::u16string third_path;  // when the third item has one
    HRESULT expected;
    std::u16string text;  // originated text, if any
};

TEST_F(Launch, UnreadableSelectionStartsNothing) {
    const std::vector<SelectionFailure> cases = {
        {"item without a file-system path", {}, true, u"", no_file_system_path, u""},
        {"unpaired high surrogate", {}, false, u"/data/x\xD800.txt", E_FAIL, u"selected path is not valid UTF-16"},
        {"lone low surrogate", {}, false, std::u16string(u"/data/") + char16_t{0xDC00}, E_FAIL,
         u"selected path is not valid UTF-16"},
        {"count fails", [](FakeItemArray& a) { a.count_failure = array_failure; }, false, u"/data/c", array_failure,
         u""},
        {"item fails", [](FakeItemArray& a) { a.item_failure = {{2, array_failure}}; }, false, u"/data/c",
         array_failure, u""},
    };
    for (const auto kind : orvanta::explorer::all_command_kinds) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            com::clear_originated_error();
            FakeItem first(u"/data/a");
            FakeItem second(u"/data/b");
            // Both branches are prvalues of FakeItem, so guaranteed elision builds third in place
            // even though FakeItem cannot be copied or moved.
            FakeItem third = c.bad_third_item ? FakeItem(no_file_system_path) : FakeItem(c.third_path);
            FakeItemArray array({&first, &second, &third});
            // "item fails" targets index 2, the third item, after the first two have already been
            // read.
            if (c.break_array) c.break_array(array);
            EXPECT_EQ(extension.command(kind)->Invoke(&array, nullptr), c.expected);
            EXPECT_EQ(array.outstanding(), 0u);
            // Even on failure, every item and the array must be released again.
            for (const FakeItem* item : {&first, &second, &third}) EXPECT_EQ(item->outstanding(), 0u);
            if (c.text.empty()) {
                EXPECT_FALSE(com::last_originated_error());
            } else {
                expect_error_text(c.expected, c.text);
            }
        }
    }
    // One sentinel after all kinds and cases shows that no failed selection started a process.
    EXPECT_TRUE(calls_before_sentinel().empty());
}

TEST_F(Launch, MissingProgramFailsWithItsText) {
    // This folder has no orvanta-shell beside the module, so every start fails.
    const LoadedExtension without_shell(temp / "no shell", false);
    FakeItem a(u"/data/a.orv");
    FakeItem b(u"/data/b.orv");
    for (const auto kind : orvanta::explorer::all_command_kinds) {
        com::clear_originated_error();
        // The same items are reused across kinds, which relies on each Invoke releasing them.
        EXPECT_EQ(invoke(without_shell, kind, {&a, &b}), E_FAIL);
        expect_error_text(E_FAIL, u"failed to launch orvanta-shell.exe");
    }
}

// A path too long for any command line makes the second start fail: the first
// process keeps running and the third is never started.
TEST_F(Launch, ExtractToFolderStopsAtTheFirstFailedStart) {
    FakeItem a(u"/data/a.orv");
    FakeItem too_long(u"/data/" + std::u16string(300000, u'x'));
    FakeItem c(u"/data/c.orv");
    EXPECT_EQ(invoke(CommandKind::ExtractToFolder, {&a, &too_long, &c}), E_FAIL);
    expect_error_text(E_FAIL, u"failed to launch orvanta-shell.exe");
    // Only the first run appears: the third item was never started after the second start failed.
    EXPECT_EQ(args_of(calls_before_sentinel()), (std::vector<Args>{{shell, "extract-to-folder", "/data/a.orv"}}));
}

TEST_F(Launch, ReturnsWhileTheProgramStillRuns) {
    // While this file exists the fake program keeps running, so the run cannot be done when Invoke
    // returns.
    orvanta::test::write_file(extension.folder() / "hold", "");
    FakeItem a(u"/data/a.orv");
    ASSERT_EQ(invoke(CommandKind::ExtractToFolder, {&a}), S_OK);
    auto calls = wait_for_calls(extension.folder(), 1);
    ASSERT_EQ(calls.size(), 1u);
    // Invoke has returned, but the program has not finished.
    EXPECT_FALSE(calls[0].done);

    // Lifting the hold lets the program write its ".done" record, which the loop polls for up to
    // 20 seconds.
    std::filesystem::remove(extension.folder() / "hold");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!calls[0].done && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        calls = recorded_calls(extension.folder());
    }
    EXPECT_TRUE(calls[0].done);
}

TEST_F(Launch, ModuleFolderThatIsNotUnicodeStillStartsTheProgram) {
    // Byte 0xFF is not valid UTF-8, so the folder has no exact Unicode form.
    const LoadedExtension odd(temp / "bad\xFF" "name", true);
    FakeItem a(u"/data/a.orv");
    ASSERT_EQ(invoke(odd, CommandKind::Compress, {&a}), S_OK);
    const auto calls = wait_for_calls(odd.folder(), 1);
    ASSERT_EQ(calls.size(), 1u);
    // Argument 0 is the program path as text; the program itself was found by its native path.
    EXPECT_EQ(calls[0].args, (Args{temp.path().string() + "/bad\xEF\xBF\xBDname/orvanta-shell", "compress",
                                   "/data/a.orv"}));
}

TEST_F(Launch, ModuleFolderWithAQuoteCannotStartTheProgram) {
    const LoadedExtension quoted(temp / "say \"hi\"", true);
    FakeItem a(u"/data/a.orv");
    EXPECT_EQ(invoke(quoted, CommandKind::Compress, {&a}), E_FAIL);
    expect_error_text(E_FAIL, u"failed to launch orvanta-shell.exe");
    // No sentinel is used here, so the pause gives any wrongly started run time to record itself.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_TRUE(recorded_calls(quoted.folder()).empty());
}

}  // namespace
