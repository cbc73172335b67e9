// The exported entry points of the in-process server and its class factory.
#include "shellext/module.h"

#include <new>

#include "app/logic/path_helpers.h"
#include "app/win32/debug_trace.h"
#include "app/win32/module_file.h"
#include "shellext/cmx_context.h"
#include "shellext/registrar.h"

namespace {

HINSTANCE g_instance = nullptr;
// Counts live objects plus server locks, including the factory's own references; DllCanUnloadNow
// answers S_OK only when it is zero.
LONG g_references = 0;

// The one class factory; its own references count as server locks so that Explorer can keep
// it between menus without the DLL going away under it.
class CClassFactory : public IClassFactory {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** out) override {
        if (out == nullptr) {
            return E_POINTER;
        }
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    // The factory is a static object that lives as long as the DLL, so AddRef and Release only
    // move the server count and return fixed values. COM callers may not rely on the returned
    // number.
    STDMETHODIMP_(ULONG) AddRef() override {
        ServerAddRef();
        return 2;
    }
    STDMETHODIMP_(ULONG) Release() override {
        ServerRelease();
        return 1;
    }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        return CCMXContext::Create(outer, riid, out);
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock) {
            ServerAddRef();
        } else {
            ServerRelease();
        }
        return S_OK;
    }
};

// One shared instance serves every DllGetClassObject call.
CClassFactory g_factory;

}  // namespace

HINSTANCE GetServerInstance() {
    return g_instance;
}

void ServerAddRef() {
    ::InterlockedIncrement(&g_references);
}

void ServerRelease() {
    ::InterlockedDecrement(&g_references);
}

LONG GetServerReferenceCount() {
    // Exchanging 0 for 0 only when the value is already 0 changes nothing and returns the current
    // count, which makes this an atomic read.
    return ::InterlockedCompareExchange(&g_references, 0, 0);
}

std::wstring GetServerPath() {
    return ModuleFileName(g_instance);
}

std::wstring GetServerFolder() {
    return GetParentFolder(GetServerPath());
}

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    // On attach, the instance handle is kept for GetServerInstance and GetServerPath, and thread
    // attach and detach notifications are turned off.
    if (reason == DLL_PROCESS_ATTACH) {
        g_instance = instance;
        ::DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* out) {
    if (out == nullptr) {
        return E_POINTER;
    }
    *out = nullptr;
    if (!IsEqualCLSID(clsid, CLSID_CMXContext)) {
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    // The factory is handed out through QueryInterface, so the caller's reference counts as a
    // server lock, and an unknown riid gives E_NOINTERFACE.
    return g_factory.QueryInterface(riid, out);
}

STDAPI DllCanUnloadNow() {
    return GetServerReferenceCount() == 0 ? S_OK : S_FALSE;
}

STDAPI DllRegisterServer() {
    return RegisterServer();
}

STDAPI DllUnregisterServer() {
    return UnregisterServer();
}

}  // extern "C"
