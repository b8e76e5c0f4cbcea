// Windows Imaging Component and COM for the program: one factory, owners
// for COM pointers, and HRESULTs turned into the program's errors.
#pragma once

#include <windows.h>

#include <wincodec.h>

#include <string>
#include <utility>

namespace vornfilm::cli::win32 {

// Owns one reference to a COM object.
template <typename T> class Com {
  public:
    Com() = default;
    ~Com() { Reset(); }
    Com(const Com &) = delete;
    Com &operator=(const Com &) = delete;
    Com(Com &&other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    Com &operator=(Com &&other) noexcept {
        if (this != &other) Reset(), p_ = std::exchange(other.p_, nullptr);
        return *this;
    }
    T *operator->() const { return p_; }
    T *Get() const { return p_; }
    T **Out() {
        Reset();
        return &p_;
    }
    void Reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }

  private:
    T *p_ = nullptr;
};

// The one imaging factory, made on first use (COM started for this thread).
IWICImagingFactory &Wic();

// What an HRESULT means, in words where the system has them.
std::string HresultText(HRESULT result);

// Throws InputError("<context>: <meaning>") when `result` is a failure.
void Check(HRESULT result, const std::string &context);

// A decoder for the picture file at `path` (UTF-8), which must be of
// `container` (GUID_ContainerFormatGif, ...). A file that cannot be opened
// gives the system's reason, one of another kind "<path>: not a <kind> picture".
Com<IWICBitmapDecoder> OpenPictureDecoder(const std::string &path, const GUID &container, const char *kind,
                                          WICDecodeOptions metadata);

// UTF-8 and UTF-16, both ways.
std::wstring Wide(const std::string &text);
std::string Utf8(const std::wstring &text);

} // namespace vornfilm::cli::win32
