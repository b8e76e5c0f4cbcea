// The shell's thumbnail handler for films: IInitializeWithStream hands it
// the file's contents, IThumbnailProvider asks for the picture.
#pragma once

#include <windows.h>

#include <propsys.h>
#include <thumbcache.h>

#include <cstdint>
#include <vector>

namespace vornfilm::explorer {

// {0bd6f27d-3a0a-440e-af28-e661552c562a}
inline constexpr CLSID thumbnailProviderClsid = {
    0x0bd6f27d, 0x3a0a, 0x440e, {0xaf, 0x28, 0xe6, 0x61, 0x55, 0x2c, 0x56, 0x2a}};
inline constexpr wchar_t thumbnailProviderClsidText[] = L"{0bd6f27d-3a0a-440e-af28-e661552c562a}";

class ThumbnailProvider final : public IInitializeWithStream, public IThumbnailProvider {
  public:
    ThumbnailProvider();
    ~ThumbnailProvider();
    ThumbnailProvider(const ThumbnailProvider &) = delete;
    ThumbnailProvider &operator=(const ThumbnailProvider &) = delete;

    STDMETHODIMP QueryInterface(REFIID iid, void **object) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // Reads the whole stream (at most maxFilmBytes) once; a second call
    // fails with ERROR_ALREADY_INITIALIZED, as the shell expects.
    STDMETHODIMP Initialize(IStream *stream, DWORD mode) override;
    STDMETHODIMP GetThumbnail(UINT side, HBITMAP *bitmap, WTS_ALPHATYPE *alpha) override;

  private:
    LONG references_ = 1;
    bool initialized_ = false;
    std::vector<uint8_t> film_;
};

// Objects and locks that keep the DLL loaded (DllCanUnloadNow).
void ModuleAddRef();
void ModuleRelease();

} // namespace vornfilm::explorer
