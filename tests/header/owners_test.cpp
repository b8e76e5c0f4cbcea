// The C++ owners of <vornfilm/vornfilm.hpp>: records that stay put when
// their owners move, and nothing left for the host to free.
#include <vornfilm/vornfilm.hpp>
#include <vornfilm/writer.hpp>

#include <gtest/gtest.h>

#include <vector>

namespace {

// At 8 bits a row of 8 pixels is 8 bytes, so two rows make the 16 bytes of each frame. The fills 3
// and 9 let a single pixel tell which frame was decoded.
std::vector<uint8_t> TwoFrameFilm() {
    vornfilm::FilmDescription film;
    film.width = 8;
    film.height = 2;
    film.bitsPerPixel = 8;
    const std::vector<vornfilm::FramePixels> frames = {vornfilm::FramePixels(16, 3),
                                                       vornfilm::FramePixels(16, 9)};
    return vornfilm::WriteFilm(film, frames);
}

TEST(Owners, AFilmMovesWithItsRecordAndFreesItsBody) {
    const std::vector<uint8_t> file = TwoFrameFilm();
    vornfilm::Film film(file.data(), uint32_t(file.size()));
    ASSERT_TRUE(film.loaded());
    EXPECT_EQ(film.frameCount(), 2);
    const VornFilm *record = film.get();
    // The raw handle is kept aside because the owner will no longer reveal it once the film is
    // released.
    const HGLOBAL body = film->body;
    EXPECT_EQ(film.Frame(1)->pixels[0], 9);

    vornfilm::Film moved(std::move(film));
    EXPECT_EQ(moved.get(), record); // the bitmap still points at its own palette
    EXPECT_EQ(moved.Frame(0)->pixels[0], 3);
    // Assigning an empty film must release the one held before, which the handle check below
    // confirms.
    moved = vornfilm::Film();
    EXPECT_FALSE(moved.loaded());
    EXPECT_EQ(moved.frameCount(), 0);
    EXPECT_EQ(GlobalFlags(body), GMEM_INVALID_HANDLE); // freed with the film

    // A refused film and a reused owner.
    const uint8_t junk[12] = {};
    // Twelve zero bytes are refused, and the refusal must leave the owner able to load a good file
    // next.
    moved.Load(junk, sizeof junk);
    EXPECT_FALSE(moved.loaded());
    moved.Load(file.data(), uint32_t(file.size()));
    EXPECT_EQ(moved.frameCount(), 2);
}

// Reset on a loaded film leaves an empty owner that frees nothing when it
// goes; a film loaded into it afterwards is whole.
TEST(Owners, AResetFilmIsNotLoadedAndFreesNothingTwice) {
    const std::vector<uint8_t> file = TwoFrameFilm();
    vornfilm::Film film(file.data(), uint32_t(file.size()));
    ASSERT_TRUE(film.loaded());
    const HGLOBAL body = film->body;
    ASSERT_NE(film.Frame(0), nullptr);
    film.Reset();
    EXPECT_FALSE(film.loaded());
    EXPECT_EQ(film.frameCount(), 0);
    EXPECT_EQ(film->body, nullptr);
    EXPECT_EQ(film->bitmap.header, nullptr);
    EXPECT_EQ(film->filmPalette.entries, nullptr);
    EXPECT_EQ(GlobalFlags(body), GMEM_INVALID_HANDLE);
    film.Reset(); // an empty owner again
    EXPECT_FALSE(film.loaded());
    film.Load(file.data(), uint32_t(file.size()));
    EXPECT_EQ(film.Frame(1)->pixels[0], 9);
}

TEST(Owners, SoundsBitmapsAndLibrariesReleaseThemselves) {
    const std::vector<int16_t> samples(64, 1000);
    // The length is in bytes: 64 samples of 2 bytes are 128.
    vornfilm::Sound sound = vornfilm::Sound::Pcm(8000, samples.data(), 128, 1);
    ASSERT_NE(sound->sampleData, nullptr);
    const HGLOBAL block = sound->sampleData;
    vornfilm::Sound other = std::move(sound);
    // The same handle proves that the move passed on the block itself, not a copy.
    EXPECT_EQ(other->sampleData, block);
    other.Reset();
    // After Reset the record can still be read; only its data is gone.
    EXPECT_EQ(other->sampleData, nullptr);
    EXPECT_EQ(GlobalFlags(block), GMEM_INVALID_HANDLE);

    vornfilm::Palette palette;
    vornfilm::Bitmap bitmap(4, 4, 4, 4, 8, palette.get());
    EXPECT_TRUE(bitmap.created());
    vornfilm::Bitmap none;
    EXPECT_FALSE(none.created());

    vornfilm::Soundtrack track;
    track.form = vornfilm::SoundTableForm::Wav3;
    vornfilm::SoundSource source;
    source.kind = vornfilm::SoundKind::Pcm;
    source.sampleRate = 8000;
    source.samples = samples;
    track.sounds = {source, source};
    const std::vector<uint8_t> area = vornfilm::BuildSoundChunkData(track);
    vornfilm::SoundLibrary library(area.data(), uint32_t(area.size()));
    EXPECT_EQ(library.size(), 2);
    // Reaching the second sound shows that the library stepped correctly past the first one's
    // data.
    EXPECT_NE(library[1]->sampleData, nullptr);
}

} // namespace
