// The in-process server: the class factory and the entry points COM calls.
#include <windows.h>

#include <new>

#include "server_module.hpp"
#include "thumbnail_provider.hpp"

namespace vornfilm::explorer {
namespace {

// Counts live providers, references to the factory and LockServer locks together; the DLL may
// unload only at zero. Changes are interlocked because COM can call in from several threads.
LONG moduleReferences = 0;
HMODULE thisModule = nullptr;

class ClassFactory final : public IClassFactory {
  public:
    STDMETHODIMP QueryInterface(REFIID iid, void **object) override {
        if (!object) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // One static factory: its references are the module's.
    STDMETHODIMP_(ULONG) AddRef() override {
        ModuleAddRef();
        // The factory is static and is not freed by its count, so AddRef and Release return fixed
        // nominal values; the real count is the module's.
        return 2;
    }
    STDMETHODIMP_(ULONG) Release() override {
        ModuleRelease();
        return 1;
    }
    STDMETHODIMP CreateInstance(IUnknown *outer, REFIID iid, void **object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Aggregation would need an inner IUnknown that defers to the outer object, which
        // ThumbnailProvider does not have.
        if (outer) return CLASS_E_NOAGGREGATION;
        auto *provider = new (std::nothrow) ThumbnailProvider();
        if (!provider) return E_OUTOFMEMORY;
        const HRESULT status = provider->QueryInterface(iid, object);
        // The provider starts with one reference, held here, and a successful QueryInterface adds
        // the caller's. Dropping ours leaves the caller as sole owner, or deletes the object when
        // the interface was refused.
        provider->Release();
        return status;
    }
    STDMETHODIMP LockServer(BOOL lock) override {
        if (lock)
            ModuleAddRef();
        else
            ModuleRelease();
        return S_OK;
    }
};

ClassFactory factory;

} // namespace

void ModuleAddRef() {
    InterlockedIncrement(&moduleReferences);
}

void ModuleRelease() {
    InterlockedDecrement(&moduleReferences);
}

HMODULE ServerModule() {
    return thisModule;
}

} // namespace vornfilm::explorer

using namespace vornfilm::explorer;

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        thisModule = instance;
        // DllMain does nothing for threads that start or end, so Windows need not call it for
        // them.
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void **object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (!IsEqualCLSID(clsid, thumbnailProviderClsid)) return CLASS_E_CLASSNOTAVAILABLE;
    // The reference QueryInterface takes is a module reference, so the DLL stays loaded while the
    // caller holds the factory.
    return factory.QueryInterface(iid, object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow() {
    return moduleReferences == 0 ? S_OK : S_FALSE;
}
