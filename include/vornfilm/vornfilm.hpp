// vornfilm for C++ hosts: move-only owners of the library's records.
//
// Each owner keeps its record on the heap, because records point into
// themselves (a film's bitmap points at the film's palette) and the playback
// channel remembers the address of the sound that plays; a record never moves.
// An owner runs _Init when it is made, _Discard when it is reset or
// destroyed, and frees what _Discard leaves to the host: a film's body
// block. Header-only; needs C++17 and <vornfilm/vornfilm.h>.
//
//     vornfilm::Film film(bytes.data(), uint32_t(bytes.size()));
//     if (!film.loaded()) ...;           // refused: no frames
//     const VornDIB *dib = film.Frame(0); // the film's bitmap, holding frame 0
//     film->frameCount, film->framePeriod // the record's fields
#ifndef VORNFILM_VORNFILM_HPP
#define VORNFILM_VORNFILM_HPP

#include <vornfilm/vornfilm.h>

#include <cstdint>
#include <memory>
#include <utility>

namespace vornfilm {

namespace detail {

// A heap record with the family's Init run on it, released by `Release`.
template <class Record, void (*Init)(Record *), void (*Release)(Record *)> class Owner {
  public:
    Owner() : record_(new Record{}) { Init(record_.get()); }
    ~Owner() {
        if (record_) Release(record_.get());
    }
    Owner(Owner &&other) noexcept = default;
    Owner &operator=(Owner &&other) noexcept {
        if (this != &other) {
            Reset();
            record_ = std::move(other.record_);
        }
        return *this;
    }
    Owner(const Owner &) = delete;
    Owner &operator=(const Owner &) = delete;

    // Releases what the record holds and makes it ready for new contents. A
    // moved-from owner gets a new empty record.
    void Reset() {
        if (record_)
            Release(record_.get());
        else
            record_.reset(new Record{});
        Init(record_.get());
    }

    Record *get() { return record_.get(); }
    const Record *get() const { return record_.get(); }
    Record *operator->() { return record_.get(); }
    const Record *operator->() const { return record_.get(); }
    Record &operator*() { return *record_; }
    const Record &operator*() const { return *record_; }

  private:
    std::unique_ptr<Record> record_;
};

inline void InitFilm(VornFilm *film) {
    VornFilm_Init(film);
}
// Discard leaves the body block to the host, which frees it here.
inline void ReleaseFilm(VornFilm *film) {
    VornFilm_Discard(film);
    if (film->body != nullptr) GlobalFree(film->body);
    film->body = nullptr;
}
inline void InitSound(VornSound *sound) {
    VornSound_Init(sound);
}
inline void ReleaseSound(VornSound *sound) {
    VornSound_Discard(sound);
}
inline void InitSoundLib(VornSoundLib *lib) {
    VornSoundLib_Init(lib);
}
inline void ReleaseSoundLib(VornSoundLib *lib) {
    VornSoundLib_Discard(lib);
}
inline void InitBitmap(VornDIB *dib) {
    VornDIB_Init(dib);
}
inline void ReleaseBitmap(VornDIB *dib) {
    VornDIB_Discard(dib);
}
inline void InitPalette(VornDIBPalette *palette) {
    VornDIBPalette_Init(palette);
}
inline void ReleasePalette(VornDIBPalette *palette) {
    VornDIBPalette_Discard(palette);
}

} // namespace detail

// A film loaded from a film file in memory. The film copies what it needs,
// so the caller's bytes may go once the constructor returns.
class Film : public detail::Owner<VornFilm, detail::InitFilm, detail::ReleaseFilm> {
  public:
    Film() = default;
    Film(const void *data, uint32_t size) { Load(data, size); }

    // Loads another film in place of this one.
    void Load(const void *data, uint32_t size) {
        Reset();
        VornFilm_Create2(get(), data, size);
    }

    // False for an empty owner or a film that the library refused.
    [[nodiscard]] bool loaded() const { return get()->body != nullptr; }
    [[nodiscard]] int32_t frameCount() const { return loaded() ? get()->frameCount : 0; }

    // The film's bitmap holding `frame`; a frame out of range leaves it as it was.
    const VornDIB *Frame(int32_t frame) { return VornFilm_GetDIB(get(), frame); }
    // Starts the sounds of `frame` of the soundtrack.
    void Displaying(int32_t frame) { VornFilm_DisplayingFrame(get(), frame); }
};

// A sound: its samples in a block of the sound's own.
class Sound : public detail::Owner<VornSound, detail::InitSound, detail::ReleaseSound> {
  public:
    Sound() = default;
    static Sound Pcm(uint32_t sampleRate, const void *data, uint32_t bytes, uint32_t formatFlags) {
        Sound sound;
        VornSound_Create(sound.get(), sampleRate, data, bytes, formatFlags);
        return sound;
    }
    static Sound Vidc(uint32_t sampleRate, const uint8_t *data, uint32_t samples) {
        Sound sound;
        VornSound_CreateVIDC(sound.get(), sampleRate, data, samples);
        return sound;
    }
    static Sound Adpcm(uint32_t sampleRate, const uint8_t *data, uint32_t samples) {
        Sound sound;
        VornSound_CreateADPCM(sound.get(), sampleRate, data, samples);
        return sound;
    }
};

// A sound library made from the data of a "SOUN" chunk.
class SoundLibrary : public detail::Owner<VornSoundLib, detail::InitSoundLib, detail::ReleaseSoundLib> {
  public:
    SoundLibrary() = default;
    SoundLibrary(const void *data, uint32_t size) { (void)VornSoundLib_Create(get(), data, size); }
    [[nodiscard]] int32_t size() const { return get()->soundCount; }
    VornSound *operator[](int32_t index) { return &get()->sounds[index]; }
};

// A palette, for bitmaps made without a film.
class Palette : public detail::Owner<VornDIBPalette, detail::InitPalette, detail::ReleasePalette> {
  public:
    Palette() = default;
    Palette(const uint32_t *words, int32_t bitsPerPixel, uint32_t expand = 0) {
        VornDIBPalette_Create(get(), words, bitsPerPixel, expand);
    }
};

// A bitmap. It does not own its palette, which must outlive it.
class Bitmap : public detail::Owner<VornDIB, detail::InitBitmap, detail::ReleaseBitmap> {
  public:
    Bitmap() = default;
    Bitmap(int32_t pixelWidth, int32_t pixelHeight, int32_t displayWidth, int32_t displayHeight,
           uint32_t bitsPerPixel, VornDIBPalette *palette) {
        VornDIB_Create(get(), pixelWidth, pixelHeight, displayWidth, displayHeight, bitsPerPixel, palette);
    }
    [[nodiscard]] bool created() const { return get()->pixels != nullptr; }
};

} // namespace vornfilm

#endif
