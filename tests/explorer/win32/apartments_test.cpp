// The objects under the system's own COM: marshaled from a single-threaded
// apartment to the multithreaded one, they arrive as the same pointer, without
// a proxy, and work there.

#include <gtest/gtest.h>

#include <objbase.h>

#include <thread>

#include "support/test_support.hpp"
#include "windows_host.hpp"

namespace {

using namespace orvanta::explorer_test;
namespace com = orvanta::com;

// Each result starts as a failure or zero, so a step that never ran shows as failed in the test.
struct Crossing {
    HRESULT marshaled = E_FAIL;
    HRESULT unmarshaled = E_FAIL;
    HRESULT title = E_FAIL;
    void* original = nullptr;
    void* arrived = nullptr;
    ULONG references_after = 0;
};

Crossing cross_apartments(const LoadedExtension& extension, CommandKind kind, const IID& iid) {
    Crossing result;
    std::thread single([&] {
        ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        {
            // The inner scope makes command and the queried object release before CoUninitialize
            // on this thread.
            const auto command = extension.command(kind);
            IUnknown* object = nullptr;
            // The result is not checked here; the test checks that original is non-null.
            command->QueryInterface(iid, reinterpret_cast<void**>(&object));
            result.original = object;
            IStream* stream = nullptr;
            result.marshaled = ::CoMarshalInterThreadInterfaceInStream(iid, object, &stream);
            std::thread multi([&] {
                ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
                IUnknown* arrived = nullptr;
                // This call also releases the stream, so nothing is left to free on either thread.
                result.unmarshaled = ::CoGetInterfaceAndReleaseStream(stream, iid, reinterpret_cast<void**>(&arrived));
                result.arrived = arrived;
                if (arrived != nullptr) {
                    IExplorerCommand* as_command = nullptr;
                    if (SUCCEEDED(arrived->QueryInterface(com::iid_explorer_command,
                                                          reinterpret_cast<void**>(&as_command)))) {
                        LPWSTR title = nullptr;
                        // GetTitle is called on the other apartment's thread, through whatever
                        // pointer unmarshaling produced.
                        result.title = as_command->GetTitle(nullptr, &title);
                        ::CoTaskMemFree(title);
                        as_command->Release();
                    }
                    arrived->Release();
                }
                ::CoUninitialize();
            });
            multi.join();
            if (object != nullptr) {
                // Release returns the new count, so an AddRef followed by a Release reads the
                // current count without changing it.
                object->AddRef();
                result.references_after = object->Release();
                // Drops the reference taken by QueryInterface above. command's own reference goes
                // when the scope closes.
                object->Release();
            }
        }
        ::CoUninitialize();
    });
    single.join();
    return result;
}

TEST(Apartments, CommandsCrossWithoutAProxy) {
    const orvanta::test::TempDir temp;
    const LoadedExtension extension(temp / "ext", false);
    // Both the command interface and IUnknown are crossed, each in a fresh pair of threads.
    for (const IID* iid : {&com::iid_explorer_command, &com::iid_unknown}) {
        const Crossing crossing = cross_apartments(extension, CommandKind::ExtractToFolder, *iid);
        ASSERT_NE(crossing.original, nullptr);
        EXPECT_EQ(crossing.marshaled, S_OK);
        EXPECT_EQ(crossing.unmarshaled, S_OK);
        // The same address on both sides means the multithreaded apartment received the object
        // itself, not a proxy.
        EXPECT_EQ(crossing.arrived, crossing.original);
        EXPECT_EQ(crossing.title, S_OK);
        // The test's and the command's own: marshaling kept none.
        EXPECT_EQ(crossing.references_after, 2u);
    }
}

}  // namespace
