// Registration by Tethra64.exe: the keys under HKEY_CLASSES_ROOT read back after registering,
// registering again and removing.
#include <gtest/gtest.h>

#include "shellext/shell_test_support.h"

namespace {

using namespace shelltest;

// These are the six parents under which registration must create an MXContext subkey. Removal must
// delete only that subkey and leave each parent in place.
const wchar_t* const kHandlerParents[] = {
    L"*\\ShellEx\\ContextMenuHandlers",      L"Directory\\ShellEx\\ContextMenuHandlers",
    L"Directory\\ShellEx\\DragDropHandlers", L"Drive\\ShellEx\\ContextMenuHandlers",
    L"Drive\\ShellEx\\DragDropHandlers",     L"Directory\\Background\\ShellEx\\ContextMenuHandlers",
};
const wchar_t kTypeLib[] = L"TypeLib\\{AE2FF461-7445-4EF7-8931-152FB6D27A1B}";

std::wstring ClassKey() {
    return std::wstring(L"CLSID\\") + kClsidText;
}

// This returns 0 when the key cannot be opened, so a missing key and a key without subkeys give
// the same result.
DWORD SubkeyCount(HKEY root, const std::wstring& key) {
    HKEY handle = nullptr;
    DWORD count = 0;
    if (::RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &handle) == ERROR_SUCCESS) {
        ::RegQueryInfoKeyW(handle, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr, nullptr);
        ::RegCloseKey(handle);
    }
    return count;
}

void ExpectRegistered() {
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, ClassKey(), nullptr), L"CMXContext Class");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, ClassKey() + L"\\InprocServer32", nullptr),
              ExtensionDll());
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, ClassKey() + L"\\InprocServer32", L"ThreadingModel"),
              L"Apartment");
    // Exactly one subkey, InprocServer32, proves that registration dropped the stray key and added
    // nothing else under the class key.
    EXPECT_EQ(SubkeyCount(HKEY_CLASSES_ROOT, ClassKey()), 1u);
    for (const wchar_t* parent : kHandlerParents) {
        EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, std::wstring(parent) + L"\\MXContext", nullptr),
                  kClsidText)
            << parent;
    }
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, std::wstring(kTypeLib) + L"\\1.0", nullptr),
              L"MXShell 1.0 Type Library");
    EXPECT_EQ(ReadString(HKEY_CLASSES_ROOT, std::wstring(kTypeLib) + L"\\1.0\\0\\win64", nullptr),
              ExtensionDll());
}

TEST(Registration, TethraWritesTheKeysAndRemovesOnlyTheFlaggedOnes) {
    // A handler of someone else beside ours, and a stray key under our class key that a new
    // registration must not keep.
    HKEY other = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CLASSES_ROOT, L"*\\ShellEx\\ContextMenuHandlers\\OtherHandler",
                                0, nullptr, 0, KEY_WRITE, nullptr, &other, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(other);
    HKEY stray = nullptr;
    ASSERT_EQ(::RegCreateKeyExW(HKEY_CLASSES_ROOT, (ClassKey() + L"\\Stray").c_str(), 0, nullptr, 0,
                                KEY_WRITE, nullptr, &stray, nullptr),
              ERROR_SUCCESS);
    ::RegCloseKey(stray);

    // "/s" registers and "/u /s" removes, and exit code 0 is expected either way. The stray key
    // must be gone after registering.
    ASSERT_EQ(RunTethraProcess(L"/s \"" + ExtensionDll() + L"\""), 0);
    ExpectRegistered();
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey() + L"\\Stray"));

    // Twice: the same keys, nothing doubled.
    ASSERT_EQ(RunTethraProcess(L"/s \"" + ExtensionDll() + L"\""), 0);
    ExpectRegistered();

    // After removal the class key and type library are gone. CLSID, every handler parent and the
    // other handler's key stay.
    ASSERT_EQ(RunTethraProcess(L"/u /s \"" + ExtensionDll() + L"\""), 0);
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, ClassKey()));
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"CLSID"));
    for (const wchar_t* parent : kHandlerParents) {
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, parent)) << parent;
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, std::wstring(parent) + L"\\MXContext")) << parent;
    }
    EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, L"*\\ShellEx\\ContextMenuHandlers\\OtherHandler"));
    EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kTypeLib));

    // A second removal finds nothing to remove and still succeeds.
    EXPECT_EQ(RunTethraProcess(L"/u /s \"" + ExtensionDll() + L"\""), 0);

    ::RegDeleteKeyW(HKEY_CLASSES_ROOT, L"*\\ShellEx\\ContextMenuHandlers\\OtherHandler");
    // The test registers once more at the end, so the extension is left registered for the tests
    // that follow.
    ASSERT_EQ(RunTethraProcess(L"/s \"" + ExtensionDll() + L"\""), 0);
    ExpectRegistered();
}

TEST(Registration, ServerExportsAndUnloading) {
    HMODULE module = ::LoadLibraryW(ExtensionDll().c_str());
    ASSERT_NE(module, nullptr);
    using GetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);
    using CanUnloadFn = HRESULT(STDAPICALLTYPE*)();
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(
        reinterpret_cast<void*>(::GetProcAddress(module, "DllGetClassObject")));
    auto canUnload = reinterpret_cast<CanUnloadFn>(
        reinterpret_cast<void*>(::GetProcAddress(module, "DllCanUnloadNow")));
    ASSERT_NE(getClassObject, nullptr);
    ASSERT_NE(canUnload, nullptr);

    // The out-pointer is preset to a non-null value so the test can see it being reset to null
    // when the class is unknown.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(IID_IUnknown, IID_IClassFactory, &none), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(none, nullptr);

    IClassFactory* factory = nullptr;
    ASSERT_EQ(getClassObject(kClsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    EXPECT_EQ(canUnload(), S_FALSE);  // the factory is held

    IUnknown* object = nullptr;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IContextMenu, reinterpret_cast<void**>(&object)),
              S_OK);
    factory->Release();
    EXPECT_EQ(canUnload(), S_FALSE);  // an object lives

    // Only the interfaces Explorer uses are answered.
    void* other = nullptr;
    EXPECT_EQ(object->QueryInterface(IID_IContextMenu2, &other), E_NOINTERFACE);
    EXPECT_EQ(object->QueryInterface(IID_IDispatch, &other), E_NOINTERFACE);
    IObjectWithSite* site = nullptr;
    ASSERT_EQ(object->QueryInterface(IID_IObjectWithSite, reinterpret_cast<void**>(&site)), S_OK);
    // No site has been set on the new object, so GetSite fails with E_FAIL.
    EXPECT_EQ(site->GetSite(IID_IUnknown, &other), E_FAIL);
    site->Release();
    object->Release();
    // Only after both the factory and the object are released does the module report that it can
    // unload.
    EXPECT_EQ(canUnload(), S_OK);
    ::FreeLibrary(module);
}

// An outer object aggregating the extension: the extension's interfaces answer for the outer.
class COuter : public IUnknown {
  public:
    // The outer object answers IUnknown itself. It counts every other request and forwards it to
    // the inner object, or fails while inner is null.
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (IsEqualIID(riid, IID_IUnknown)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        ++delegated;
        return inner != nullptr ? inner->QueryInterface(riid, out) : E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++references; }
    // Release never deletes because the outer object lives on the stack. Its count is only
    // observed by the test.
    STDMETHODIMP_(ULONG) Release() override { return --references; }

    IUnknown* inner = nullptr;
    ULONG references = 1;
    int delegated = 0;
};

TEST(Registration, ClassCanBeAggregated) {
    COuter outer;
    IShellExtInit* init = nullptr;
    // COM allows aggregation only when IUnknown is requested. Asking for IShellExtInit with an
    // outer object must fail with CLASS_E_NOAGGREGATION.
    EXPECT_EQ(::CoCreateInstance(kClsid, &outer, CLSCTX_INPROC_SERVER, IID_IShellExtInit,
                                 reinterpret_cast<void**>(&init)),
              CLASS_E_NOAGGREGATION);
    ASSERT_EQ(::CoCreateInstance(kClsid, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                 reinterpret_cast<void**>(&outer.inner)),
              S_OK);
    IContextMenu* menu = nullptr;
    ASSERT_EQ(outer.QueryInterface(IID_IContextMenu, reinterpret_cast<void**>(&menu)), S_OK);
    // The inner object's interfaces hand identity questions back to the outer object.
    IUnknown* identity = nullptr;
    ULONG before = outer.references;
    // The count rising by one shows that the inner interface's QueryInterface for IUnknown went to
    // the outer object's AddRef.
    ASSERT_EQ(menu->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, &outer);
    EXPECT_EQ(outer.references, before + 1);
    identity->Release();
    menu->Release();
    // Releasing the inner object's own IUnknown drops its count to zero, so no reference is left
    // behind.
    EXPECT_EQ(outer.inner->Release(), 0u);
}

}  // namespace
