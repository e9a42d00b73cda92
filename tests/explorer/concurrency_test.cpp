// Objects used from several threads at once; meant to run under the sanitizers.

#include <gtest/gtest.h>

#include <thread>

#include "extension_host.hpp"
#include "support/test_support.hpp"

namespace {

using namespace orvanta::explorer_test;
namespace com = orvanta::com;

// Both tests use the same number of threads.
constexpr int thread_count = 4;

// Each thread runs 2000 rounds of counting, five QueryInterface calls, a weak-reference resolve,
// GetTitle and an Invoke with an empty selection. It then makes one Invoke with a one-item
// selection.
TEST(Concurrency, CountsQueriesAndInvokeFromManyThreads) {
    const orvanta::test::TempDir temp;
    const LoadedExtension extension(temp / "ext", true);
    auto command = extension.command(CommandKind::Compress);
    ComPtr<IWeakReference> weak;
    {
        ComPtr<IWeakReferenceSource> source;
        ASSERT_EQ(command->QueryInterface(com::iid_weak_reference_source, source.out()), S_OK);
        ASSERT_EQ(source->GetWeakReference(reinterpret_cast<IWeakReference**>(weak.out())), S_OK);
    }

    std::vector<std::thread> threads;
    // Each thread writes only its own element, so the failure counts are never written by two
    // threads at once.
    std::vector<int> failures(thread_count, 0);
    for (int t = 0; t < thread_count; ++t) {
        threads.emplace_back([&, t] {
            // Each thread's item path ends in its own digit, '0' plus t.
            const std::u16string path = u"/data/thread-" + std::u16string(1, static_cast<char16_t>(u'0' + t));
            FakeItem item(path);
            FakeItemArray one({&item});
            FakeItemArray none({});
            for (int i = 0; i < 2000; ++i) {
                // The extra reference keeps the object alive while other threads release theirs.
                command->AddRef();
                for (const IID* iid : {&com::iid_unknown, &com::iid_inspectable, &com::iid_explorer_command,
                                       &com::iid_marshal, &com::iid_weak_reference_source}) {
                    IUnknown* out = nullptr;
                    if (command->QueryInterface(*iid, reinterpret_cast<void**>(&out)) != S_OK) ++failures[t];
                    if (out != nullptr) out->Release();
                }
                IInspectable* resolved = nullptr;
                if (weak->Resolve(com::iid_explorer_command, &resolved) != S_OK || resolved == nullptr) ++failures[t];
                if (resolved != nullptr) resolved->Release();
                LPWSTR title = nullptr;
                if (command->GetTitle(nullptr, &title) != S_OK) ++failures[t];
                CoTaskMemFree(title);
                if (command->Invoke(&none, nullptr) != S_OK) ++failures[t];
                command->Release();
            }
            if (command->Invoke(&one, nullptr) != S_OK) ++failures[t];
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(thread_count, 0));

    // Every reference taken by the threads was given back.
    EXPECT_EQ(command->AddRef(), 2u);
    EXPECT_EQ(command->Release(), 1u);
    // Exactly thread_count calls are expected, one per one-item Invoke, so the empty-selection
    // Invokes add no call.
    EXPECT_EQ(wait_for_calls(extension.folder(), thread_count).size(), static_cast<std::size_t>(thread_count));

    // detach hands over the last reference, and releasing it to 0 destroys the object. After that,
    // Resolve still returns S_OK but yields null.
    EXPECT_EQ(command.detach()->Release(), 0u);
    IInspectable* resolved = nullptr;
    EXPECT_EQ(weak->Resolve(com::iid_explorer_command, &resolved), S_OK);
    EXPECT_EQ(resolved, nullptr);
}

// The first requests for weak references race with each other and with counting;
// all of them must end up with the one block, and no count may be lost.
TEST(Concurrency, FirstWeakReferenceRequestsRace) {
    const orvanta::test::TempDir temp;
    const LoadedExtension extension(temp / "ext", false);
    const auto factory = extension.factory(CommandKind::ExtractToFolder);
    // Each round uses a new object, so the first weak-reference request is raced every time.
    for (int round = 0; round < 200; ++round) {
        ComPtr<IExplorerCommand> command;
        ASSERT_EQ(factory->CreateInstance(nullptr, com::iid_explorer_command, command.out()), S_OK);
        std::vector<IWeakReferenceSource*> sources(thread_count, nullptr);
        std::vector<std::thread> threads;
        for (int t = 0; t < thread_count; ++t) {
            threads.emplace_back([&, t] {
                // Half the threads keep counting while the others already ask.
                const int rounds = t % 2 == 0 ? 5 : 40;
                for (int i = 0; i < rounds; ++i) {
                    command->AddRef();
                    command->Release();
                }
                // The result is not checked here. After the join, each source must be non-null and
                // all must be the same pointer.
                command->QueryInterface(com::iid_weak_reference_source, reinterpret_cast<void**>(&sources[t]));
            });
        }
        for (auto& thread : threads) thread.join();
        for (auto* source : sources) {
            ASSERT_NE(source, nullptr);
            EXPECT_EQ(source, sources[0]);
        }
        // The count is one for the ComPtr, one per returned source, plus this AddRef: 4 + 1 + 1 =
        // 6.
        EXPECT_EQ(command->AddRef(), static_cast<ULONG>(thread_count + 2));
        command->Release();
        for (auto* source : sources) source->Release();
        ComPtr<IWeakReference> weak;
        ComPtr<IWeakReferenceSource> again;
        // After the sources are released, a new weak reference is taken, so the block outlives the
        // last strong release that follows.
        ASSERT_EQ(command->QueryInterface(com::iid_weak_reference_source, again.out()), S_OK);
        ASSERT_EQ(again->GetWeakReference(reinterpret_cast<IWeakReference**>(weak.out())), S_OK);
        again.reset();
        EXPECT_EQ(command.detach()->Release(), 0u);
        IInspectable* resolved = nullptr;
        EXPECT_EQ(weak->Resolve(com::iid_explorer_command, &resolved), S_OK);
        EXPECT_EQ(resolved, nullptr);
    }
}

}  // namespace
