// Writes the fuzz seed corpora: films and their parts made by the film
// writer, each wrapped as its fuzz target reads its input.
//   fuzz_make_seeds DIR     writes DIR/<target>/<seed> (DIR is fuzz/corpus)
// Every depth, row sizes of 1, 2, 3 and more bytes, frames long enough for
// wide codes, all three rate forms, sounds of all three kinds in all three
// table forms, and soundtracks; each film small (a few KB).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

#include <vornfilm/writer.hpp>

#include "support/input.hpp"

namespace fs = std::filesystem;
using namespace vornfilm;

namespace {

// A SplitMix64 generator with a fixed start, so each run of the program draws the same bytes. The
// draws form one sequence: an added or removed draw changes the random bytes of all seeds written
// after it.
class Random {
  public:
    explicit Random(uint64_t seed) : state_(seed) {}
    uint64_t Next() {
        // The state moves on by a constant and wraps at 64 bits, which is well defined for
        // unsigned values. The shifts and multiplications below mix a copy, so the state itself
        // stays a plain counter.
        uint64_t z = (state_ += 0x9e3779b97f4a7c15ull);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
        return z ^ (z >> 31);
    }
    uint8_t Byte() { return static_cast<uint8_t>(Next()); }
    std::vector<uint8_t> Bytes(size_t n) {
        std::vector<uint8_t> out(n);
        for (auto &b : out)
            b = Byte();
        return out;
    }

  private:
    uint64_t state_;
};

// Creates the target's directory when needed and replaces a seed of the same name, so a second run
// overwrites the corpus files and does not add to them.
void Write(const fs::path &dir, const std::string &name, const std::vector<uint8_t> &bytes) {
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    std::printf("%s/%s: %zu bytes\n", dir.string().c_str(), name.c_str(), bytes.size());
}

// Flat fills a frame with one value, Noise draws random bytes, Stripes makes slanting bands and
// Sprite a small box on zeros. The last two shift with the frame number, so successive frames
// differ.
enum class Content { Flat, Noise, Stripes, Sprite };

// One frame of `film`'s size and depth, in the writer's pixel layout.
FramePixels MakeFrame(const FilmDescription &film, Content content, int index, Random &random) {
    // Rows are packed without a gap: the byte at column x of row y is at y * rowBytes + x. All
    // patterns work on bytes and not on pixels, so at 1 bit a band three bytes wide covers 24
    // pixels.
    const uint32_t rowBytes = FrameRowBytes(film.bitsPerPixel, film.width);
    FramePixels pixels(static_cast<size_t>(rowBytes) * static_cast<size_t>(film.height));
    for (int32_t y = 0; y < film.height; ++y) {
        for (uint32_t x = 0; x < rowBytes; ++x) {
            uint8_t &byte = pixels[static_cast<size_t>(y) * rowBytes + x];
            switch (content) {
            case Content::Flat:
                // Both halves of the byte are equal for these small indexes: frame 0 is all 0x00,
                // frame 1 all 0x11, frame 2 all 0x22.
                byte = static_cast<uint8_t>(0x11 * index);
                break;
            case Content::Noise:
                byte = random.Byte();
                break;
            case Content::Stripes:
                // Bands three bytes wide in five values, moved by one band per row and per frame.
                // At x = 7, y = 1, index = 1 the sum is 2 + 2 = 4, which gives 4 * 0x21 = 0x84.
                byte = static_cast<uint8_t>((x / 3 + static_cast<uint32_t>(y + index)) % 5 * 0x21);
                break;
            case Content::Sprite: {
                // The box covers rows 1 to 3 and three bytes from column index on, so it moves
                // right by one byte per frame. Where rows are 3 bytes long, frame 2 shows just its
                // first column.
                const bool inside = x >= static_cast<uint32_t>(index) &&
                                    x < static_cast<uint32_t>(index) + 3 && y >= 1 && y < 4;
                byte = inside ? 0x7E : 0x00;
                break;
            }
            }
        }
    }
    // 16-bit pixels keep the top bit clear, as 5-5-5 words do.
    if (film.bitsPerPixel == 16)
        for (size_t i = 1; i < pixels.size(); i += 2)
            pixels[i] &= 0x7F;
    return pixels;
}

// A square wave: with a period of 16, eight samples at the amplitude are followed by eight at its
// negative. The period must not be zero, as it is the divisor.
std::vector<int16_t> Tone(size_t count, int period, int16_t amplitude) {
    std::vector<int16_t> samples(count);
    for (size_t i = 0; i < count; ++i)
        samples[i] =
            static_cast<int16_t>((static_cast<int>(i) % period < period / 2) ? amplitude : -amplitude);
    return samples;
}

Soundtrack MakeSoundtrack(SoundTableForm form, size_t frames) {
    Soundtrack track;
    track.form = form;
    // Used by the two forms other than Wav3: Wav1 gets Vidc sounds and Wav2 gets Adpcm. The Wav3
    // branch mixes all three kinds in one table.
    const SoundKind only = form == SoundTableForm::Wav1 ? SoundKind::Vidc : SoundKind::Adpcm;
    if (form == SoundTableForm::Wav3) {
        track.sounds.push_back({SoundKind::Vidc, 8000, Tone(160, 16, 9000), {}, 1});
        track.sounds.push_back({SoundKind::Adpcm, 11025, Tone(201, 20, 12000), {}, 1});
        track.sounds.push_back({SoundKind::Pcm, 22050, Tone(120, 12, 3000), {}, 1});
        std::vector<uint8_t> stereo8;
        // Eight bytes of 88 alternate with eight of 168, swinging by 40 around the middle value
        // 128.
        for (int i = 0; i < 96; ++i)
            stereo8.push_back(static_cast<uint8_t>(128 + ((i / 8) % 2 ? 40 : -40)));
        track.sounds.push_back({SoundKind::Pcm, 8000, {}, stereo8, 2});
        std::vector<uint8_t> stereo16(128);
        // The product is cut to its low byte, so the values climb by 37 and wrap: index 6 gives
        // 222 and index 7 gives 259 - 256 = 3.
        for (size_t i = 0; i < stereo16.size(); ++i)
            stereo16[i] = static_cast<uint8_t>(i * 37);
        track.sounds.push_back({SoundKind::Pcm, 44100, {}, stereo16, 3});
    } else {
        track.sounds.push_back({only, 8000, Tone(150, 10, 8000), {}, 1});
        track.sounds.push_back({only, 22050, Tone(99, 30, 20000), {}, 1});
    }
    // Every frame gets a list, also those skipped below, whose lists stay empty.
    track.frameEvents.resize(frames);
    const auto count = static_cast<uint16_t>(track.sounds.size());
    for (size_t f = 0; f < frames; ++f) {
        if (f % 3 == 1) continue; // a frame without events
        SoundEvent event;
        // The modulo keeps the index inside the table of five or two sounds. Frame 2 of a Wav3
        // track gets sound 2, pan 60, volume 80, and then a second event with sound 3.
        event.sound = static_cast<uint16_t>(f % count);
        event.pan = static_cast<int8_t>(f % 2 ? -100 : 60);
        event.volume = static_cast<int32_t>(40 + 20 * (f % 4));
        event.rateHz = f % 4 == 3 ? 16000 : 0;
        event.duration = f % 5 == 4 ? 7 : 255;
        track.frameEvents[f].push_back(event);
        // The same event object is reused, so the second one keeps the pan, volume and rate of the
        // first and differs in sound and duration.
        if (f % 4 == 2) { // two events: the second cuts the first off
            event.sound = static_cast<uint16_t>((f + 1) % count);
            event.duration = 30;
            track.frameEvents[f].push_back(event);
        }
    }
    return track;
}

// A film's description together with what main needs to draw its frames and build its soundtrack.
// The form matters just when withSoundtrack is set.
struct FilmSeed {
    std::string name;
    FilmDescription film;
    Content content;
    int frames;
    bool withSoundtrack;
    SoundTableForm form;
};

std::vector<FilmSeed> FilmSeeds() {
    std::vector<FilmSeed> seeds;
    // The returned reference points into the vector and is invalid once a later call makes it
    // grow. Each use below therefore finishes with its reference before the next add.
    auto add = [&](std::string name, int bpp, int32_t w, int32_t h, Content content,
                   int frames) -> FilmSeed & {
        FilmSeed seed{std::move(name), {}, content, frames, false, SoundTableForm::Wav3};
        seed.film.width = w;
        seed.film.height = h;
        seed.film.bitsPerPixel = bpp;
        seeds.push_back(seed);
        return seeds.back();
    };
    // The names give the row size in bytes: 8 pixels of 1 bit fill one byte, the 9 pixels of the
    // next film need two, and 5 pixels of 4 bits take 20 bits and so three bytes.
    add("depth1_rows1", 1, 8, 4, Content::Stripes, 2).film.rate = {true, RateForm::Hundredths, 12, 1};
    add("depth1_rows2", 1, 9, 5, Content::Noise, 2).film.entryIndex1 = 1;
    {
        FilmSeed &s = add("depth4_rows3_doubled", 4, 5, 6, Content::Sprite, 3);
        s.film.rate = {true, RateForm::PerSecond, 25, 1};
        s.film.xShift = 2;
        s.film.yShift = 2;
        s.film.entryIndex0 = 15;
    }
    {
        FilmSeed &s = add("depth8_base16", 8, 32, 16, Content::Stripes, 3);
        s.film.rate = {true, RateForm::Ratio, 1, 15};
        // Sixteen entries from 0 to 0xFFFFFF00 with the low byte left at zero. The size of 16 also
        // decides the palette flag that main writes into the frame seed.
        for (uint32_t i = 0; i < 16; ++i)
            s.film.palette.push_back(i * 0x11111100u);
        s.film.entryIndex1 = 255;
    }
    {
        FilmSeed &s = add("depth8_soundtrack_wav3", 8, 20, 10, Content::Sprite, 6);
        s.withSoundtrack = true;
        s.form = SoundTableForm::Wav3;
        s.film.bodyFlags = 0xC;
    }
    {
        FilmSeed &s = add("depth16_soundtrack_wav1", 16, 12, 6, Content::Stripes, 4);
        s.withSoundtrack = true;
        s.form = SoundTableForm::Wav1;
    }
    {
        FilmSeed &s = add("depth32_soundtrack_wav2", 32, 7, 5, Content::Flat, 4);
        s.withSoundtrack = true;
        s.form = SoundTableForm::Wav2;
        s.film.rate.present = false;
    }
    // Random bytes repeat little, so the 3072 bytes of this frame need many codes. The flat film
    // after it is the opposite, with 3840 equal bytes per frame.
    add("depth8_noise_wide_codes", 8, 64, 48, Content::Noise, 1);
    add("depth8_flat_long_strings", 8, 96, 40, Content::Flat, 2).film.yShift = 1;
    // With no frames, main writes no frame or decoder seed for this film, but still its film and
    // chunk seeds.
    add("depth8_no_frames", 8, 16, 16, Content::Flat, 0);
    add("depth4_rows1", 4, 2, 3, Content::Noise, 3).film.extraChunks.push_back({"XTRA", {1, 2, 3}});
    return seeds;
}

// Control bytes for the film target, in its "FUZZ" chunk.
std::vector<uint8_t> FilmControl(Random &random, uint8_t flags) {
    // The first two bytes are then overwritten by position, in the order in which the film target
    // reads them: flags, then the allocation failure. The rest stays random.
    std::vector<uint8_t> control = random.Bytes(96);
    control[0] = flags;
    control[1] = 0; // no allocation failure
    return control;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_DIR\n", argv[0]);
        return 2;
    }
    const fs::path out = argv[1];
    // One generator serves all seeds, so the order of the films and of the draws inside the loop
    // is part of what fixes the output.
    Random random(0x5EED5EEDull);
    try {
        unsigned seedIndex = 0;
        for (FilmSeed &seed : FilmSeeds()) {
            std::vector<FramePixels> frames;
            for (int i = 0; i < seed.frames; ++i)
                frames.push_back(MakeFrame(seed.film, seed.content, i, random));
            // This changes seed.film itself, so it must come before WriteFilm and before the copy
            // made for the film target; otherwise neither file would carry the soundtrack.
            if (seed.withSoundtrack)
                AddSoundtrack(seed.film, MakeSoundtrack(seed.form, frames.size()), frames.size());
            const std::vector<uint8_t> plain = WriteFilm(seed.film, frames);

            // The film target: with control bytes, except one film left to the hash.
            FilmDescription steered = seed.film;
            // Indexes 4 and 9 get no control chunk. For the others the flags are five times the
            // index: 3 gives 15, which includes the global block and the palette calls, and 5
            // gives 25, which includes the reload.
            if (seedIndex % 5 != 4)
                steered.extraChunks.push_back(
                    {"FUZZ", FilmControl(random, static_cast<uint8_t>(seedIndex * 5))});
            Write(out / "film", seed.name, WriteFilm(steered, frames));

            // The chunk target: flags, a tag, no allocation failure, the chunk to walk on from, the area.
            std::vector<uint8_t> chunk{static_cast<uint8_t>(seedIndex % 8), 'P', 'A', 'L', 'E', 0, 1};
            chunk.insert(chunk.end(), plain.begin(), plain.end());
            Write(out / "chunk", seed.name, chunk);

            if (seed.withSoundtrack) {
                // MakeSoundtrack draws nothing random, so this is the same track that went into
                // the film.
                const Soundtrack track = MakeSoundtrack(seed.form, frames.size());
                const std::vector<uint8_t> soun = BuildSoundChunkData(track);
                const std::vector<uint8_t> dir1 = BuildEventChunkData(track, frames.size());
                std::vector<uint8_t> lib{static_cast<uint8_t>(seedIndex % 4), 0};
                fuzz::AppendSection(lib, soun);
                const std::vector<uint8_t> plays = random.Bytes(48);
                lib.insert(lib.end(), plays.begin(), plays.end());
                Write(out / "soundlib", seed.name, lib);

                std::vector<uint8_t> st{static_cast<uint8_t>(seedIndex % 4), 0};
                fuzz::AppendSection(st, soun);
                fuzz::AppendSection(st, dir1);
                // Random steps for the walk, except for the step count, which is fixed so that
                // each soundtrack seed gets a walk of useful length.
                std::vector<uint8_t> walk = random.Bytes(40);
                walk[2] = 20; // steps
                st.insert(st.end(), walk.begin(), walk.end());
                Write(out / "soundtrack", seed.name, st);

                // The tag is WAV1 whatever the table's form. The suffix in the name keeps this
                // seed from replacing the film's own chunk seed.
                std::vector<uint8_t> soundChunk{3, 'W', 'A', 'V', '1', 0, 0};
                soundChunk.insert(soundChunk.end(), soun.begin(), soun.end());
                Write(out / "chunk", seed.name + "_soun", soundChunk);
            }

            // The frame target: geometry bytes, then frame 0's code stream.
            if (!frames.empty()) {
                // Turns a depth into its place in the frame target's table of depths, where the
                // places stand for 1, 4, 8, 16 and 32 bits. A 16-bit film gives 3, which that
                // table maps to 4, and 2 to the power 4 is 16.
                static const int kDepthIndex[33] = {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3,
                                                    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4};
                std::vector<uint8_t> decoded = frames[0];
                // The film's own byte order at 1 and 4 bits: leftmost pixel lowest.
                for (auto &byte : decoded) {
                    // The two pixels of a byte change places: 0x1F becomes 0xF1.
                    if (seed.film.bitsPerPixel == 4) byte = static_cast<uint8_t>((byte << 4) | (byte >> 4));
                    if (seed.film.bitsPerPixel == 1) {
                        // Bit b moves to bit 7 - b, so 0x03 becomes 0xC0.
                        uint8_t reversed = 0;
                        for (int b = 0; b < 8; ++b)
                            if (byte & (1u << b)) reversed = static_cast<uint8_t>(reversed | (0x80u >> b));
                        byte = reversed;
                    }
                }
                const std::vector<uint8_t> stream = EncodeFrameStream(decoded);
                const auto w = static_cast<uint16_t>(seed.film.width),
                           h = static_cast<uint16_t>(seed.film.height);
                // These twelve bytes follow the order in ReadGeometry. The zero in fourth place
                // has its top bit clear, which selects 16-bit sizes, written low byte first. The
                // closing 0xFF is 16 or more, so no allocation is made to fail.
                std::vector<uint8_t> frame{static_cast<uint8_t>(kDepthIndex[seed.film.bitsPerPixel]),
                                           static_cast<uint8_t>(seed.film.palette.size() == 16 ? 0 : 0x80),
                                           0,
                                           0,
                                           static_cast<uint8_t>(w),
                                           static_cast<uint8_t>(w >> 8),
                                           static_cast<uint8_t>(h),
                                           static_cast<uint8_t>(h >> 8),
                                           0,
                                           random.Byte(),
                                           random.Byte(),
                                           0xFF};
                // The first four bytes of the encoded frame are left out, as the frame target puts
                // a length word of its own before the stream.
                frame.insert(frame.end(), stream.begin() + 4, stream.end());
                Write(out / "frame", seed.name, frame);

                // The decoder target: depth, rowBytes, rows, row gap, full table,
                // a true length, the fill byte, then the stream.
                const uint32_t rowBytes = FrameRowBytes(seed.film.bitsPerPixel, seed.film.width);
                std::vector<uint8_t> core{static_cast<uint8_t>(kDepthIndex[seed.film.bitsPerPixel]),
                                          static_cast<uint8_t>(rowBytes),
                                          static_cast<uint8_t>(rowBytes >> 8),
                                          static_cast<uint8_t>(h),
                                          static_cast<uint8_t>(h >> 8),
                                          static_cast<uint8_t>(seedIndex % 4),
                                          1,
                                          0,
                                          random.Byte()};
                core.insert(core.end(), stream.begin() + 4, stream.end());
                Write(out / "decoder", seed.name, core);
            }
            ++seedIndex;
        }
        // Frame headers that claim absurd sizes: a film must be refused before
        // anything of that size is allocated.
        for (const auto &[name, depthIndex, width, height] :
             {std::tuple{"absurd_overflow", 4, 0x7FFFFFFFu, 0x7FFFFFFFu},
              std::tuple{"absurd_2gb", 2, 65536u, 32768u},
              std::tuple{"absurd_wide_row", 0, 0x7FFFFFF0u, 1u}}) {
            // Here the fourth byte has its top bit set, so the frame target reads two full 32-bit
            // sizes. In absurd_2gb, place 2 means 8 bits, and 65536 * 32768 pixels come to
            // 2147483648 bytes.
            std::vector<uint8_t> frame{static_cast<uint8_t>(depthIndex), 0x80, 0, 0x80};
            for (const uint32_t size : {width, height})
                for (int i = 0; i < 4; ++i)
                    frame.push_back(static_cast<uint8_t>(size >> (8 * i)));
            frame.insert(frame.end(), {0, 0, 0, 0xFF, 0x00, 0x00, 0x02, 0x00});
            Write(out / "frame", name, frame);
        }
    } catch (const WriterError &error) {
        // A writer error ends the run with status 1; seeds written before it stay on disk.
        std::fprintf(stderr, "writer: %s\n", error.what());
        return 1;
    }
    return 0;
}
