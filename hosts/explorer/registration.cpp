// regsvr32: the class under HKLM\Software\Classes\CLSID, and the shell's
// thumbnail handler key for the film extension pointing at it.
#include <windows.h>

#include <olectl.h>
#include <shlobj.h>

#include <string>

#include "server_module.hpp"
#include "thumbnail_provider.hpp"

namespace vornfilm::explorer {
namespace {

constexpr wchar_t classes[] = L"Software\\Classes";
constexpr wchar_t filmExtension[] = L".film";
// The shell looks up IThumbnailProvider's IID under the extension's ShellEx.
constexpr wchar_t thumbnailHandlerKey[] = L".film\\ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}";

std::wstring ClassKey() {
    return std::wstring(L"CLSID\\") + thumbnailProviderClsidText;
}

bool SetString(HKEY root, const std::wstring &key, const wchar_t *name, const std::wstring &value) {
    HKEY opened = nullptr;
    if (RegCreateKeyExW(root, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LSTATUS status =
        RegSetValueExW(opened, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                       DWORD((value.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(opened);
    return status == ERROR_SUCCESS;
}

// The default value of a key, or "" when there is none.
std::wstring GetString(HKEY root, const std::wstring &key) {
    wchar_t value[64] = {};
    DWORD size = sizeof value - sizeof value[0];
    if (RegGetValueW(root, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, value, &size) != ERROR_SUCCESS)
        return L"";
    return value;
}

// The full path of this DLL, however long.
std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(ServerModule(), path.data(), DWORD(path.size()));
        if (length == 0) return L"";
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        if (path.size() >= 32768) return L"";
        path.resize(path.size() * 2);
    }
}

// Deletes a key that holds neither values nor keys, as a key that we made
// and nothing else uses does; anything else is left alone.
void DeleteIfEmpty(HKEY root, const std::wstring &key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) return;
    DWORD keys = 0, values = 0;
    const LSTATUS status = RegQueryInfoKeyW(opened, nullptr, nullptr, nullptr, &keys, nullptr, nullptr,
                                            &values, nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(opened);
    if (status == ERROR_SUCCESS && keys == 0 && values == 0) RegDeleteKeyW(root, key.c_str());
}

HKEY OpenClasses(REGSAM access) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, classes, 0, access, &opened) != ERROR_SUCCESS) return nullptr;
    return opened;
}

} // namespace
} // namespace vornfilm::explorer

using namespace vornfilm::explorer;

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer() {
    const std::wstring path = ModulePath();
    HKEY root = OpenClasses(KEY_CREATE_SUB_KEY | KEY_SET_VALUE | KEY_QUERY_VALUE);
    if (path.empty() || !root) {
        if (root) RegCloseKey(root);
        return SELFREG_E_CLASS;
    }
    const std::wstring classKey = ClassKey();
    bool ok = SetString(root, classKey, nullptr, L"vornfilm thumbnail provider") &&
              SetString(root, classKey + L"\\InprocServer32", nullptr, path) &&
              SetString(root, classKey + L"\\InprocServer32", L"ThreadingModel", L"Apartment");
    if (ok) ok = SetString(root, thumbnailHandlerKey, nullptr, thumbnailProviderClsidText);
    RegCloseKey(root);
    if (!ok) {
        DllUnregisterServer();
        return SELFREG_E_CLASS;
    }
    // Explorer reads handlers again for files it shows from now on.
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return S_OK;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer() {
    HKEY root = OpenClasses(KEY_ALL_ACCESS);
    if (!root) return SELFREG_E_CLASS;
    // The extension's handler only while it is still ours.
    if (GetString(root, thumbnailHandlerKey) == thumbnailProviderClsidText) {
        RegDeleteTreeW(root, thumbnailHandlerKey);
        DeleteIfEmpty(root, std::wstring(filmExtension) + L"\\ShellEx");
        DeleteIfEmpty(root, filmExtension);
    }
    const LSTATUS status = RegDeleteTreeW(root, ClassKey().c_str());
    RegCloseKey(root);
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? S_OK : SELFREG_E_CLASS;
}
