// The exports, class factories and the COM rules every object follows, seen
// through a loaded copy of the module as Explorer sees them. Runs on both systems.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "extension_host.hpp"
#include "support/test_support.hpp"

namespace {

using namespace orvanta::explorer_test;
namespace com = orvanta::com;
using orvanta::explorer::all_command_kinds;

// A GUID no factory answers to; it also serves as an interface id nothing implements.
constexpr GUID unknown_class{0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
// A recognizable pointer value put in out-parameters, so a test can tell whether a call left them
// alone or cleared them to null.
void* const untouched = reinterpret_cast<void*>(0x5a5a5a5a);

class ComServer : public ::testing::Test {
protected:
    orvanta::test::TempDir temp;
    LoadedExtension extension{temp / "ext", false};
};

// Exactly these three names, in this order, and no other export.
TEST_F(ComServer, ExportsExactlyTheThreeFunctions) {
    EXPECT_EQ(exported_names(extension),
              (std::vector<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllMain"}));
}

TEST_F(ComServer, GetClassObjectAnswers) {
    void* out = untouched;
    // A null class id gives E_FAIL and an unknown one CLASS_E_CLASSNOTAVAILABLE, and both leave
    // the out-parameter untouched.
    EXPECT_EQ(extension.get_class_object(nullptr, &com::iid_class_factory, &out), E_FAIL);
    EXPECT_EQ(extension.get_class_object(&unknown_class, &com::iid_class_factory, &out), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, untouched);

    for (const auto kind : all_command_kinds) {
        const GUID* clsid = &orvanta::explorer::class_id(kind);
        out = untouched;
        // For a known class, asking for a command instead of a factory clears the out-parameter to
        // null before refusing.
        EXPECT_EQ(extension.get_class_object(clsid, &com::iid_explorer_command, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(extension.get_class_object(clsid, nullptr, &out), E_POINTER);
        EXPECT_EQ(extension.get_class_object(clsid, &com::iid_class_factory, nullptr), E_POINTER);

        ComPtr<IClassFactory> first;
        ComPtr<IClassFactory> second;
        ASSERT_EQ(extension.get_class_object(clsid, &com::iid_class_factory, first.out()), S_OK);
        ASSERT_EQ(extension.get_class_object(clsid, &com::iid_class_factory, second.out()), S_OK);
        // Every call makes a new factory; none is shared between calls.
        EXPECT_NE(first.get(), second.get());
        // A factory made through the export starts with the one reference handed out.
        EXPECT_EQ(first->AddRef(), 2u);
        EXPECT_EQ(first->Release(), 1u);

        ComPtr<IExplorerCommand> command;
        // The command a factory creates names its own class id as its canonical name.
        ASSERT_EQ(first->CreateInstance(nullptr, com::iid_explorer_command, command.out()), S_OK);
        GUID name{};
        ASSERT_EQ(command->GetCanonicalName(&name), S_OK);
        EXPECT_TRUE(com::same_guid(name, *clsid));
    }
}

TEST_F(ComServer, CanUnloadNowIsAlwaysFalse) {
    // S_FALSE both before a command exists and while one is alive, so the module never reports
    // that it can be unloaded.
    EXPECT_EQ(extension.can_unload_now(), S_FALSE);
    const auto command = extension.command(CommandKind::Compress);
    EXPECT_EQ(extension.can_unload_now(), S_FALSE);
}

TEST_F(ComServer, CreateInstanceAnswers) {
    const auto factory = extension.factory(CommandKind::ExtractToFolder);
    // Any non-null outer object asks for aggregation; the factory pointer is reused only as such a
    // non-null value.
    auto* outer = reinterpret_cast<IUnknown*>(factory.get());
    void* out = untouched;
    EXPECT_EQ(factory->CreateInstance(outer, com::iid_explorer_command, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    out = untouched;
    EXPECT_EQ(factory->CreateInstance(nullptr, com::iid_class_factory, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // raw_create_instance passes a null interface id, which the typed CreateInstance cannot
    // express.
    EXPECT_EQ(raw_create_instance(factory.get(), nullptr, nullptr, &out), E_POINTER);
    EXPECT_EQ(factory->CreateInstance(nullptr, com::iid_explorer_command, nullptr), E_POINTER);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
}

// What both kinds of object answer, through each interface they hand out.
struct ObjectUnderTest {
    const char* name;
    IUnknown* own;  // the object's own interface
    const IID* own_iid;
    const IID* foreign_iid;  // the other object's interface
};

class Objects : public ComServer {
protected:
    // Both members hold one reference each, so each object's count starts at 1 in these tests.
    ComPtr<IClassFactory> factory = extension.factory(CommandKind::Compress);
    ComPtr<IExplorerCommand> command = extension.command(CommandKind::Compress);
    // Each object is paired with the other's interface as the one it must refuse.
    std::vector<ObjectUnderTest> objects() {
        return {{"factory", factory.get(), &com::iid_class_factory, &com::iid_explorer_command},
                {"command", command.get(), &com::iid_explorer_command, &com::iid_class_factory}};
    }
};

TEST_F(Objects, QueryInterfaceAnswersTheListedInterfacesOnly) {
    for (const auto& object : objects()) {
        SCOPED_TRACE(object.name);
        ComPtr<IUnknown> identity;
        ASSERT_EQ(object.own->QueryInterface(com::iid_unknown, identity.out()), S_OK);

        // IUnknown, IInspectable and IAgileObject all answer with the same identity pointer.
        for (const IID* iid : {&com::iid_unknown, &com::iid_inspectable, &com::iid_agile_object}) {
            ComPtr<IUnknown> answer;
            ASSERT_EQ(object.own->QueryInterface(*iid, answer.out()), S_OK);
            EXPECT_EQ(answer.get(), identity.get());
        }
        ComPtr<IUnknown> own;
        ASSERT_EQ(identity->QueryInterface(*object.own_iid, own.out()), S_OK);
        // Asking the identity for the object's own interface gives back the very pointer the test
        // started from.
        EXPECT_EQ(own.get(), object.own);

        for (const IID* iid : {object.foreign_iid, &com::iid_shell_item, &com::iid_stream, &com::iid_weak_reference,
                               &unknown_class}) {
            void* out = untouched;
            EXPECT_EQ(object.own->QueryInterface(*iid, &out), E_NOINTERFACE);
            EXPECT_EQ(out, nullptr);
        }

        // The parts handed out for marshaling and weak references refuse the same way.
        ComPtr<IUnknown> marshal;
        ASSERT_EQ(object.own->QueryInterface(com::iid_marshal, marshal.out()), S_OK);
        ComPtr<IWeakReferenceSource> source;
        ASSERT_EQ(object.own->QueryInterface(com::iid_weak_reference_source, source.out()), S_OK);
        ComPtr<IWeakReference> weak;
        ASSERT_EQ(source->GetWeakReference(reinterpret_cast<IWeakReference**>(weak.out())), S_OK);
        for (IUnknown* part : {object.own, marshal.get(), static_cast<IUnknown*>(source.get()),
                               static_cast<IUnknown*>(weak.get())}) {
            void* out = untouched;
            // A null interface id leaves the out-parameter untouched, while a null out-parameter
            // is refused with E_POINTER; both hold for the object and for each of its parts.
            EXPECT_EQ(raw_query_interface(part, nullptr, &out), E_POINTER);
            EXPECT_EQ(out, untouched);
            EXPECT_EQ(part->QueryInterface(com::iid_unknown, nullptr), E_POINTER);
        }
    }
}

TEST_F(Objects, ReferenceCountsRiseAndFallByOne) {
    for (const auto& object : objects()) {
        SCOPED_TRACE(object.name);
        EXPECT_EQ(object.own->AddRef(), 2u);
        ComPtr<IUnknown> identity;
        // The query adds one reference, so after AddRef to 2 the count is 3; AddRef through the
        // identity then gives 4, showing that both interfaces share one count.
        ASSERT_EQ(object.own->QueryInterface(com::iid_inspectable, identity.out()), S_OK);
        EXPECT_EQ(identity->AddRef(), 4u);
        EXPECT_EQ(identity->Release(), 3u);
        EXPECT_EQ(object.own->Release(), 2u);
    }
}

TEST_F(Objects, InspectableMethods) {
    for (const auto& object : objects()) {
        SCOPED_TRACE(object.name);
        ComPtr<IInspectable> inspectable;
        ASSERT_EQ(object.own->QueryInterface(com::iid_inspectable, inspectable.out()), S_OK);

        // Both out-parameters start as non-empty values, so the test can see that GetIids writes a
        // count of 0 and a null list.
        ULONG count = 7;
        IID* iids = reinterpret_cast<IID*>(untouched);
        ASSERT_EQ(inspectable->GetIids(&count, &iids), S_OK);
        EXPECT_EQ(count, 0u);
        EXPECT_EQ(iids, nullptr);
        HSTRING name = reinterpret_cast<HSTRING>(untouched);
        ASSERT_EQ(inspectable->GetRuntimeClassName(&name), S_OK);
        EXPECT_EQ(name, nullptr);
        // Starts at FullTrust, so reading BaseTrust proves the call wrote it.
        TrustLevel level = FullTrust;
        ASSERT_EQ(inspectable->GetTrustLevel(&level), S_OK);
        EXPECT_EQ(level, BaseTrust);

        EXPECT_EQ(inspectable->GetIids(nullptr, &iids), E_POINTER);
        EXPECT_EQ(inspectable->GetIids(&count, nullptr), E_POINTER);
        EXPECT_EQ(inspectable->GetRuntimeClassName(nullptr), E_POINTER);
        EXPECT_EQ(inspectable->GetTrustLevel(nullptr), E_POINTER);
    }
}

TEST_F(ComServer, WeakReferenceResolvesWhileAliveOnly) {
    auto command = extension.command(CommandKind::CompressEncrypt);
    EXPECT_EQ(command->AddRef(), 2u);  // counts carry over into the weak-reference block
    ComPtr<IWeakReferenceSource> source;
    ASSERT_EQ(command->QueryInterface(com::iid_weak_reference_source, source.out()), S_OK);
    EXPECT_EQ(command->Release(), 2u);  // the test's and the source's
    ComPtr<IUnknown> identity_through_source;
    ASSERT_EQ(source->QueryInterface(com::iid_unknown, identity_through_source.out()), S_OK);
    ComPtr<IUnknown> identity;
    ASSERT_EQ(command->QueryInterface(com::iid_unknown, identity.out()), S_OK);
    EXPECT_EQ(identity_through_source.get(), identity.get());
    // Both identity references are given back before the weak reference is taken.
    identity_through_source.reset();
    identity.reset();

    ComPtr<IWeakReference> weak;
    ASSERT_EQ(source->GetWeakReference(reinterpret_cast<IWeakReference**>(weak.out())), S_OK);
    EXPECT_EQ(source->GetWeakReference(nullptr), E_POINTER);
    // Only the weak reference and the command's ComPtr remain after this.
    source.reset();

    {
        ComPtr<IInspectable> resolved;
        ASSERT_EQ(weak->Resolve(com::iid_explorer_command, reinterpret_cast<IInspectable**>(resolved.out())), S_OK);
        // While the command is alive, resolving yields the command's own pointer.
        EXPECT_EQ(static_cast<void*>(resolved.get()), static_cast<void*>(command.get()));
        IInspectable* out = reinterpret_cast<IInspectable*>(untouched);
        // An interface the object lacks is refused and the out-parameter cleared.
        EXPECT_EQ(weak->Resolve(unknown_class, &out), E_NOINTERFACE);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(raw_resolve(weak.get(), nullptr, &out), E_POINTER);
    }

    // The weak reference does not hold the object: the last release ends it.
    EXPECT_EQ(command.detach()->Release(), 0u);
    IInspectable* out = reinterpret_cast<IInspectable*>(untouched);
    // After the object is gone, Resolve still returns S_OK but hands back null, so callers must
    // check the pointer, not only the result.
    EXPECT_EQ(weak->Resolve(com::iid_explorer_command, &out), S_OK);
    EXPECT_EQ(out, nullptr);
}

// A stream over memory, enough for marshaling.
class MemoryStream final : public IStream {
public:
    // Refuses every interface and counts no references: the stream lives on the test's stack, and
    // nothing a COM caller does may free it.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* read) override {
        // Copies at most the bytes left after position_; at the end a read returns S_OK with zero
        // bytes.
        const ULONG n = std::min<ULONG>(cb, static_cast<ULONG>(bytes_.size() - position_));
        std::memcpy(pv, bytes_.data() + position_, n);
        position_ += n;
        if (read != nullptr) *read = n;  // callers may pass null

        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* written) override {
        const auto* p = static_cast<const char*>(pv);
        // Always appends at the end, whatever position_ is, so reading what was written needs
        // rewind first.
        bytes_.insert(bytes_.end(), p, p + cb);
        if (written != nullptr) *written = cb;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Revert() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Clone(IStream**) override { return E_NOTIMPL; }

    void rewind() { position_ = 0; }

private:
    std::vector<char> bytes_;
    std::size_t position_ = 0;
};

TEST_F(Objects, MarshalingGoesThroughTheFreeThreadedMarshaler) {
    for (const auto& object : objects()) {
        SCOPED_TRACE(object.name);
        ComPtr<IMarshal> marshal;
        ASSERT_EQ(object.own->QueryInterface(com::iid_marshal, marshal.out()), S_OK);
        ComPtr<IUnknown> identity;
        ASSERT_EQ(marshal->QueryInterface(com::iid_unknown, identity.out()), S_OK);
        ComPtr<IUnknown> direct_identity;
        ASSERT_EQ(object.own->QueryInterface(com::iid_unknown, direct_identity.out()), S_OK);
        EXPECT_EQ(identity.get(), direct_identity.get());
        identity.reset();
        direct_identity.reset();

        CLSID unmarshal_class{};
        ASSERT_EQ(marshal->GetUnmarshalClass(*object.own_iid, object.own, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL,
                                             &unmarshal_class),
                  S_OK);
        // The unmarshal class is the in-process free-threaded marshaler, so marshaling within the
        // process hands over the same pointer.
        EXPECT_TRUE(com::same_guid(unmarshal_class, com::clsid_in_proc_free_marshaler));

        MemoryStream stream;
        ASSERT_EQ(marshal->MarshalInterface(&stream, *object.own_iid, object.own, MSHCTX_INPROC, nullptr,
                                            MSHLFLAGS_NORMAL),
                  S_OK);
        stream.rewind();
        ComPtr<IUnknown> unmarshaled;
        // Reads back what MarshalInterface wrote into the stream; this only works because rewind
        // moved the position back to the start.
        ASSERT_EQ(marshal->UnmarshalInterface(&stream, *object.own_iid, unmarshaled.out()), S_OK);
        EXPECT_EQ(unmarshaled.get(), object.own);
        unmarshaled.reset();
        marshal.reset();
        // Every reference taken on the way has been given back.
        EXPECT_EQ(object.own->AddRef(), 2u);
        EXPECT_EQ(object.own->Release(), 1u);
    }
}

TEST_F(ComServer, DllMainKeepsTheFirstCapturedPath) {
    const auto command = extension.command(CommandKind::Compress);
    // Another module's handle: the path captured at load time stays.
    EXPECT_EQ(extension.dll_main(reinterpret_cast<HINSTANCE>(&std::printf), DLL_PROCESS_ATTACH, nullptr), TRUE);
    // Detach and thread notifications with a null handle are accepted too, and change nothing.
    for (const DWORD reason : {DLL_PROCESS_DETACH, DLL_THREAD_ATTACH, DLL_THREAD_DETACH}) {
        EXPECT_EQ(extension.dll_main(nullptr, reason, nullptr), TRUE);
    }
    LPWSTR icon = nullptr;
    ASSERT_EQ(command->GetIcon(nullptr, &icon), S_OK);
    // The icon location still comes from the folder the extension was loaded from, not from the
    // foreign handle.
    EXPECT_EQ(take_string(icon), expected_icon_location(extension.folder()));
}

}  // namespace
