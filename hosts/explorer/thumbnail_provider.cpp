/*
 * Takes in one film from a shell stream and turns it into a bitmap on request. Initialize must
 * succeed once before GetThumbnail, which works from the bytes kept in film_ and leaves the
 * drawing to MakeFilmThumbnail. Each object holds a module reference from constructor to
 * destructor, so the DLL cannot report itself unloadable while one lives.
 */
#include "thumbnail_provider.hpp"

#include <algorithm>
#include <new>

#include "film_thumbnail.hpp"

namespace vornfilm::explorer {

ThumbnailProvider::ThumbnailProvider() {
    ModuleAddRef();
}

ThumbnailProvider::~ThumbnailProvider() {
    ModuleRelease();
}

STDMETHODIMP ThumbnailProvider::QueryInterface(REFIID iid, void **object) {
    if (!object) return E_POINTER;
    // Both bases derive from IUnknown, so a plain cast would be ambiguous. COM compares IUnknown
    // pointers to tell objects apart, so the same base must answer each time.
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, __uuidof(IInitializeWithStream)))
        *object = static_cast<IInitializeWithStream *>(this);
    else if (IsEqualIID(iid, __uuidof(IThumbnailProvider)))
        *object = static_cast<IThumbnailProvider *>(this);
    else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) ThumbnailProvider::AddRef() {
    return ULONG(InterlockedIncrement(&references_));
}

STDMETHODIMP_(ULONG) ThumbnailProvider::Release() {
    // The count is kept in a local because references_ is gone once the object deletes itself.
    const LONG left = InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return ULONG(left);
}

STDMETHODIMP ThumbnailProvider::Initialize(IStream *stream, DWORD) {
    if (!stream) return E_INVALIDARG;
    if (initialized_) return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
    // The size the stream gives is only a first guess: reading goes on to
    // its end, and stops one byte past the limit. Memory grows by doubling
    // up to that byte, never past it.
    constexpr size_t limit = size_t(maxFilmBytes) + 1;
    STATSTG stat{};
    uint64_t expected = 0;
    // When Stat fails the guess stays 0 and the loop grows the buffer as it reads.
    if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME))) expected = stat.cbSize.QuadPart;
    std::vector<uint8_t> data;
    try {
        data.reserve(size_t(std::min<uint64_t>(expected + 1, limit)));
        constexpr size_t block = size_t(1) << 20;
        while (data.size() < limit) {
            const size_t at = data.size(), want = std::min(block, limit - at);
            if (data.capacity() < at + want)
                data.reserve(std::min(limit, std::max(at + want, data.capacity() * 2)));
            data.resize(at + want);
            ULONG read = 0;
            const HRESULT status = stream->Read(data.data() + at, ULONG(want), &read);
            // Cuts the block back to what arrived, before the status is looked at, so film bytes
            // are never followed by padding.
            data.resize(at + std::min<size_t>(read, want));
            if (FAILED(status)) return status;
            if (read == 0 || status == S_FALSE) break;
        }
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    }
    if (data.size() > maxFilmBytes) return E_FAIL;
    // Set only after a complete read: a failed Initialize leaves the object as it was, and
    // GetThumbnail goes on answering E_UNEXPECTED.
    film_ = std::move(data);
    initialized_ = true;
    return S_OK;
}

STDMETHODIMP ThumbnailProvider::GetThumbnail(UINT side, HBITMAP *bitmap, WTS_ALPHATYPE *alpha) {
    if (!bitmap || !alpha) return E_POINTER;
    *bitmap = nullptr;
    *alpha = WTSAT_RGB;
    if (!initialized_) return E_UNEXPECTED;
    return MakeFilmThumbnail(film_, side, bitmap);
}

} // namespace vornfilm::explorer
