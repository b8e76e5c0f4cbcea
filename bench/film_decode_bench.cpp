// Frame decoding speed: VornFilm_GetDIB against giflib decoding the same
// pictures as GIFs and against memcpy of the frame bytes, on photographic,
// cartoon-like and noisy 8-bit frames; and VornFilm_Create2 as the frame count
// grows. Prints the ratios and the compressed sizes after the runs.
// VORNFILM_BENCH_FILMS names a folder whose films (*.film) are decoded too,
// frame after frame, each with a digest of its decoded frames, so that two
// builds (the DLL under wine and the native library) are timed on the same
// films and shown to decode them alike.
#include <vornfilm/vornfilm.hpp>
#include <vornfilm/writer.hpp>

#include <benchmark/benchmark.h>

#if defined(VORNFILM_HAVE_GIFLIB)
#include <gif_lib.h>
#endif

#include <algorithm>
#include <cmath>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// One test content in its source form and its encoded forms. The name doubles as the key of its
// results: main registers runs as "film/", "giflib/" or "memcpy/" plus the name, and PrintSummary
// looks rates up by the same strings, so two pictures must not share a name.
struct Picture {
    std::string name;
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> frames; // palette indices, top row first
    std::vector<uint32_t> palette;            // 256 RGB triples as 0xRRGGBB
    std::vector<std::vector<uint8_t>> gifs;   // one GIF per frame (or one for all)
    std::vector<uint8_t> film;
    size_t filmFrameBytes = 0; // compressed frames, length words included
};

// Packs the frames into a film held in memory. The frames have to be 8-bit indices, width x height
// bytes each without row padding, to match the description filled in here.
std::vector<uint8_t> MakeFilm(const Picture &picture) {
    vornfilm::FilmDescription film;
    film.width = picture.width;
    film.height = picture.height;
    film.bitsPerPixel = 8;
    // The colour bytes are turned round and moved up by one byte: 0xRRGGBB becomes 0xBBGGRR00, so
    // 0x123456 is stored as 0x56341200.
    for (uint32_t rgb : picture.palette)
        film.palette.push_back((rgb & 0xFF) << 24 | (rgb & 0xFF00) << 8 | (rgb >> 8 & 0xFF00));
    return vornfilm::WriteFilm(film, picture.frames);
}

#if defined(VORNFILM_HAVE_GIFLIB)
// The read position that giflib hands back to ReadGif through UserData. It borrows the bytes, so
// they must outlive the open GIF.
struct GifReader {
    const std::vector<uint8_t> *bytes;
    size_t at = 0;
};

// Input callback for DGifOpen. Near the end it returns fewer bytes than asked for, and 0 once the
// data is used up, which giflib takes as a failed read. `at` grows by no more than what is left,
// so the subtraction cannot wrap.
int ReadGif(GifFileType *gif, GifByteType *out, int count) {
    auto *reader = static_cast<GifReader *>(gif->UserData);
    const size_t n = std::min<size_t>(size_t(count), reader->bytes->size() - reader->at);
    std::memcpy(out, reader->bytes->data() + reader->at, n);
    reader->at += n;
    return int(n);
}

// Output callback for EGifOpen: it appends to the vector in UserData and reports the whole count
// as written, since a failed allocation would throw instead of returning.
int WriteGif(GifFileType *gif, const GifByteType *data, int count) {
    auto *out = static_cast<std::vector<uint8_t> *>(gif->UserData);
    out->insert(out->end(), data, data + count);
    return count;
}

// Decodes the first image of a GIF into `pixels` (width x height bytes).
bool DecodeGif(const std::vector<uint8_t> &bytes, std::vector<uint8_t> &pixels, int *width = nullptr,
               int *height = nullptr, std::vector<uint32_t> *palette = nullptr) {
    // The reader lives on this stack frame, which works because the GIF that points at it is
    // closed before the function returns.
    GifReader reader{&bytes};
    int error = 0;
    GifFileType *gif = DGifOpen(&reader, ReadGif, &error);
    if (gif == nullptr) return false;
    bool done = false;
    GifRecordType type;
    // Walks the records until the first image is read. The terminator record, or an error from
    // giflib, ends the walk with `done` still false, so a GIF without an image counts as not
    // decoded.
    while (!done && DGifGetRecordType(gif, &type) == GIF_OK) {
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) != GIF_OK) break;
            const int w = gif->Image.Width, h = gif->Image.Height;
            if (width) *width = w;
            if (height) *height = h;
            if (palette) {
                // An image's own colour map takes precedence over the one shared by the whole
                // screen.
                const ColorMapObject *map = gif->Image.ColorMap ? gif->Image.ColorMap : gif->SColorMap;
                // Filled up to 256 entries with black, because EncodeGif and the film's palette
                // work with 256 colours however few the GIF has.
                palette->assign(256, 0);
                for (int i = 0; map && i < map->ColorCount && i < 256; ++i)
                    (*palette)[i] = uint32_t(map->Colors[i].Red) << 16 | uint32_t(map->Colors[i].Green) << 8 |
                                    map->Colors[i].Blue;
            }
            // A caller that passes the same vector again for an image of the same size gets no new
            // allocation, which keeps that cost out of the timed loop in DecodeGifs.
            pixels.resize(size_t(w) * size_t(h));
            for (int row = 0; row < h; ++row)
                if (DGifGetLine(gif, pixels.data() + size_t(row) * size_t(w), w) != GIF_OK) break;
            done = true;
        } else if (type == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *extension = nullptr;
            if (DGifGetExtension(gif, &code, &extension) != GIF_OK) break;
            // An extension is a chain of data blocks. They have to be read up to the null that
            // ends the chain before the next record can be asked for.
            while (extension != nullptr)
                if (DGifGetExtensionNext(gif, &extension) != GIF_OK) break;
        } else if (type == TERMINATE_RECORD_TYPE) {
            break;
        }
    }
    DGifCloseFile(gif, &error);
    return done;
}

// Writes one frame as a complete single-image GIF. The palette must have 256 entries, as the loop
// below reads that many.
std::vector<uint8_t> EncodeGif(const Picture &picture, const std::vector<uint8_t> &pixels) {
    std::vector<uint8_t> out;
    int error = 0;
    GifFileType *gif = EGifOpen(&out, WriteGif, &error);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i)
        colours[i] = {GifByteType(picture.palette[i] >> 16), GifByteType(picture.palette[i] >> 8),
                      GifByteType(picture.palette[i])};
    ColorMapObject *map = GifMakeMapObject(256, colours);
    EGifPutScreenDesc(gif, picture.width, picture.height, 8, 0, map);
    // No colour map of its own: the image uses the screen's map, which is the one DecodeGif falls
    // back to.
    EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, false, nullptr);
    std::vector<uint8_t> row(size_t(picture.width));
    for (int y = 0; y < picture.height; ++y) {
        // Each row goes through a buffer because EGifPutLine takes a writable pointer, while the
        // frame is const and is still needed by the film and memcpy runs.
        std::memcpy(row.data(), pixels.data() + size_t(y) * size_t(picture.width), row.size());
        EGifPutLine(gif, row.data(), picture.width);
    }
    // Closing writes the end of the file, so `out` is not a complete GIF before this call. The map
    // made above still belongs to this function and is freed separately.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

std::vector<Picture> Photographs() {
    std::vector<Picture> pictures;
    // VORNFILM_TESTDATA in the environment points elsewhere, e.g. from a worktree.
    const char *override = std::getenv("VORNFILM_TESTDATA");
    const std::filesystem::path folder = override != nullptr ? override : VORNFILM_TESTDATA;
    // A picture that is missing or does not decode is left out, and the benchmark then runs
    // without it.
    for (const char *name : {"harvesters.gif", "hibiscus.regular.gif"}) {
        std::ifstream file(folder / name, std::ios::binary);
        if (!file) continue;
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        Picture picture;
        picture.name = std::string("photo ") + name;
        std::vector<uint8_t> pixels;
        if (!DecodeGif(bytes, pixels, &picture.width, &picture.height, &picture.palette)) continue;
        picture.frames = {pixels, pixels}; // two frames, so each request decodes
        // The file itself is kept as the single GIF, so Pictures does not encode this content
        // again and giflib is timed on the original compression.
        picture.gifs = {bytes};
        pictures.push_back(std::move(picture));
    }
    return pictures;
}
#endif

// Cartoon-like frames: flat sky bands and ground, outlined shapes, and a
// round sprite that moves from frame to frame.
Picture Cartoon(int width, int height, int frameCount) {
    Picture picture;
    picture.name = "cartoon " + std::to_string(width) + "x" + std::to_string(height);
    picture.width = width;
    picture.height = height;
    // The multipliers are odd, so each channel takes 256 different values as i runs from 0 to 255
    // and no two entries share a colour. Entry 2, for example, is 74, 182, 106.
    for (int i = 0; i < 256; ++i)
        picture.palette.push_back(uint32_t(i * 37 % 256) << 16 | uint32_t(i * 91 % 256) << 8 |
                                  uint32_t(i * 53 % 256));
    picture.palette[0] = 0;
    // Shapes are given in the coordinates of a 320-pixel-wide picture and scaled by s, which is 2
    // at a width of 640.
    const double s = width / 320.0;
    for (int f = 0; f < frameCount; ++f) {
        std::vector<uint8_t> pixels(size_t(width) * size_t(height));
        auto at = [&](int x, int y) -> uint8_t & { return pixels[size_t(y) * size_t(width) + size_t(x)]; };
        // The sky is the upper two thirds in bands of one index each. At a height of 256 rows 0 to
        // 42 get 10, the following bands 11, 12 and 13, and from row 170 down the ground is 40.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                at(x, y) = uint8_t(y < height * 2 / 3 ? 10 + y * 6 / height : 40);
        auto disc = [&](double cx, double cy, double r, uint8_t fill) {
            // The search is limited to the square around the disc and cut off at the picture's
            // edges, so a shape may lie partly outside.
            for (int y = std::max(0, int(cy - r - 2)); y < std::min(height, int(cy + r + 3)); ++y)
                for (int x = std::max(0, int(cx - r - 2)); x < std::min(width, int(cx + r + 3)); ++x) {
                    const double d = std::hypot(x - cx, y - cy);
                    if (d <= r)
                        at(x, y) = fill;
                    else if (d <= r + 2 * s)
                        at(x, y) = 0; // outline
                }
        };
        // x1 and y1 are exclusive, and the outline lies inside the rectangle. At s = 1 the house
        // covers columns 30 to 109 and its outline is 2 pixels wide.
        auto box = [&](int x0, int y0, int x1, int y1, uint8_t fill) {
            for (int y = std::max(0, y0); y < std::min(height, y1); ++y)
                for (int x = std::max(0, x0); x < std::min(width, x1); ++x)
                    at(x, y) =
                        (y < y0 + 2 * s || y >= y1 - 2 * s || x < x0 + 2 * s || x >= x1 - 2 * s) ? 0 : fill;
        };
        // Drawing order matters, as later shapes overwrite earlier ones: the door has to follow
        // the house, and the eye the sprite.
        box(int(30 * s), int(100 * s), int(110 * s), int(200 * s), 70);   // house
        box(int(50 * s), int(140 * s), int(75 * s), int(200 * s), 71);    // door
        disc(260 * s, 50 * s, 25 * s, 90);                                // sun
        box(int(180 * s), int(150 * s), int(300 * s), int(180 * s), 100); // hill
        // t runs from 0 to just below 1, carrying the sprite along an arc. In frame 4 of 8, t is
        // 0.5 and its centre is near (160, 150) at s = 1.
        const double t = f / double(frameCount);
        disc((40 + 240 * t) * s, (190 - 40 * std::sin(t * 3.14159)) * s, 18 * s, 120); // sprite
        disc((34 + 240 * t) * s, (185 - 40 * std::sin(t * 3.14159)) * s, 3 * s, 0);    // its eye
        picture.frames.push_back(std::move(pixels));
    }
    return picture;
}

Picture Noise(int width, int height) {
    Picture picture;
    picture.name = "noise " + std::to_string(width) + "x" + std::to_string(height);
    picture.width = width;
    picture.height = height;
    // A fixed seed gives the same frames in each build and run, so times and sizes can be
    // compared. Both frames draw on the one generator and therefore differ.
    std::mt19937 random(99);
    for (int i = 0; i < 256; ++i)
        picture.palette.push_back(uint32_t(i) * 0x010101u);
    for (int f = 0; f < 2; ++f) {
        std::vector<uint8_t> pixels(size_t(width) * size_t(height));
        for (auto &p : pixels)
            p = uint8_t(random());
        picture.frames.push_back(std::move(pixels));
    }
    return picture;
}

// Photograph-like frames at any size: smooth light with grain, as a photo
// quantised to 256 levels looks to the compressor (the strings stay short).
Picture Photo(int width, int height) {
    Picture picture;
    picture.name = "photo " + std::to_string(width) + "x" + std::to_string(height);
    picture.width = width;
    picture.height = height;
    std::mt19937 random(7);
    for (int i = 0; i < 256; ++i)
        picture.palette.push_back(uint32_t(i) * 0x010101u);
    for (int f = 0; f < 2; ++f) {
        std::vector<uint8_t> pixels(size_t(width) * size_t(height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The light stays within 128 ± 90, that is 38 to 218, and the grain adds -4 to 4.
                // The sum lies between 34 and 222, so the cast to a byte cannot wrap. f shifts the
                // first wave, which makes the second frame different.
                const double light =
                    128 + 60 * std::sin(x * 0.013 + f) * std::cos(y * 0.011) + 30 * std::sin((x + y) * 0.002);
                pixels[size_t(y) * size_t(width) + size_t(x)] = uint8_t(int(light) + int(random() % 9) - 4);
            }
        picture.frames.push_back(std::move(pixels));
    }
    return picture;
}

// Builds the contents on the first call and returns the same vector afterwards. main registers
// pointers to its elements, so nothing may be added or removed once they are handed out.
std::vector<Picture> &Pictures() {
    static std::vector<Picture> pictures = [] {
        std::vector<Picture> all;
#if defined(VORNFILM_HAVE_GIFLIB)
        all = Photographs();
#endif
        all.push_back(Cartoon(320, 256, 8));
        all.push_back(Cartoon(640, 512, 8));
        all.push_back(Noise(320, 256));
        all.push_back(Photo(1024, 1024));
        all.push_back(Photo(4096, 4096));
        for (Picture &picture : all) {
            picture.film = MakeFilm(picture);
            // The frames are encoded a second time just to add up their sizes, so the film's
            // header and palette do not count towards the bytes per frame.
            for (const auto &frame : picture.frames)
                picture.filmFrameBytes += vornfilm::EncodeFrameStream(frame).size();
#if defined(VORNFILM_HAVE_GIFLIB)
            if (picture.gifs.empty())
                for (const auto &frame : picture.frames)
                    picture.gifs.push_back(EncodeGif(picture, frame));
#endif
        }
        return all;
    }();
    return pictures;
}

// The frame's pixels at one byte each, without row padding. The film, giflib and memcpy runs all
// report this amount per iteration, which is what makes their rates comparable.
size_t FrameBytes(const Picture &picture) {
    return size_t(picture.width) * size_t(picture.height);
}

// Kilobytes of the process's resident set: now, or at its peak since the
// last ResetPeakResident. 0 where /proc does not say.
uint64_t ResidentKiB(const char *field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The field is matched at the start of the line and must include its colon. strtoull skips the
    // blanks after it and stops at the unit, so "VmRSS:   5120 kB" gives 5120.
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0) return std::strtoull(line.c_str() + std::strlen(field), nullptr, 10);
    return 0;
}

// Every block above 128 KiB mapped when made and unmapped when freed, from
// the start: the resident peak of a decode then shows what it takes (and
// each decode pays for fresh pages). Otherwise the allocator keeps large
// blocks for reuse once it has seen them freed, as in a host that has run
// for a while, and peak_extra_KiB shows only what was not held already.
void MapLargeBlocks() {
#if defined(__GLIBC__)
    // Setting the threshold by hand also stops glibc from raising it by itself when large blocks
    // are freed.
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
#endif
}

void ResetPeakResident() {
    // Writing 5 sets the kernel's peak (VmHWM) back to the current resident size. The temporary
    // stream is closed at the end of the statement, so the reset is done on return. Where the file
    // cannot be opened, nothing happens and the old peak stands.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Measures memory and checks one frame before the timed loop starts. The order is fixed: frame 0
// has to be the film's first decode for peak_extra_KiB to include the workspace.
void DecodeFilm(benchmark::State &state, const Picture *picture) {
    vornfilm::Film owner(picture->film.data(), uint32_t(picture->film.size()));
    VornFilm &film = *owner;
    // Two frames are needed so that the loop can ask for a different one each time; asking again
    // for the frame already shown would not time a decode.
    if (film.frameCount < 2) {
        state.SkipWithError("film not loaded");
        return;
    }
    // What a decode takes beyond the bitmap. The first one makes the bitmap
    // and the workspace that the bitmap keeps for later frames: its peak less
    // the bitmap's bytes is all that decoding takes, and later frames take
    // nothing more (later_extra_KiB).
    ResetPeakResident();
    const uint64_t before = ResidentKiB("VmRSS:");
    VornFilm_GetDIB(&film, 0);
    const uint64_t peak = ResidentKiB("VmHWM:");
    const uint64_t bitmapKiB = film.bitmap.header != nullptr ? film.bitmap.header->biSizeImage / 1024 : 0;
    // The values are unsigned, so the comparison guards the subtraction against wrapping. With
    // 10000 before, a peak of 10120 and a bitmap of 80 KiB (320 x 256), the result is 40.
    state.counters["peak_extra_KiB"] = double(peak > before + bitmapKiB ? peak - before - bitmapKiB : 0);
    // Exactness: the first frame must come back as it went in.
    const uint32_t stride = (uint32_t(picture->width) + 3) & ~3u;
    // The bitmap holds its bottom row first, so picture row y is found at height - 1 - y. The
    // comparison covers the width alone and ignores the padding.
    for (int y = 0; y < picture->height; ++y)
        if (std::memcmp(film.bitmap.pixels + size_t(picture->height - 1 - y) * stride,
                        picture->frames[0].data() + size_t(y) * size_t(picture->width),
                        size_t(picture->width)) != 0) {
            state.SkipWithError("decoded frame differs");
            return;
        }
    ResetPeakResident();
    const uint64_t settled = ResidentKiB("VmRSS:");
    VornFilm_GetDIB(&film, 1);
    const uint64_t laterPeak = ResidentKiB("VmHWM:");
    state.counters["later_extra_KiB"] = double(laterPeak > settled ? laterPeak - settled : 0);
    state.counters["frame_KiB"] = double(FrameBytes(*picture)) / 1024;
    // Frame 1 was decoded last, so the loop moves on from there. With two frames it asks for 0, 1,
    // 0 and so on, each different from the one before.
    int32_t frame = 1;
    for (auto _ : state) {
        frame = (frame + 1) % film.frameCount;
        benchmark::DoNotOptimize(VornFilm_GetDIB(&film, frame));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FrameBytes(*picture)));
}

#if defined(VORNFILM_HAVE_GIFLIB)
void DecodeGifs(benchmark::State &state, const Picture *picture) {
    std::vector<uint8_t> pixels;
    size_t which = 0;
    for (auto _ : state) {
        // Photographs have a single GIF, so the index stays 0 for them. That still decodes in
        // full, since DecodeGif keeps nothing between calls except the caller's buffer.
        which = (which + 1) % picture->gifs.size();
        if (!DecodeGif(picture->gifs[which], pixels)) {
            state.SkipWithError("GIF not decoded");
            return;
        }
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FrameBytes(*picture)));
}
#endif

void CopyFrame(benchmark::State &state, const Picture *picture) {
    // The destination is allocated once outside the loop, so that the loop times the copy and not
    // the allocation.
    std::vector<uint8_t> to(FrameBytes(*picture));
    size_t which = 0;
    for (auto _ : state) {
        which = (which + 1) % picture->frames.size();
        std::memcpy(to.data(), picture->frames[which].data(), to.size());
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(FrameBytes(*picture)));
}

// A film of n small frames, loaded (checked, copied and indexed) per iteration.
void LoadFilm(benchmark::State &state) {
    // The library may call this function several times for one argument while it settles the
    // iteration count. Keeping the films here means each is built once per frame count.
    static std::map<int64_t, std::vector<uint8_t>> films;
    std::vector<uint8_t> &bytes = films[state.range(0)];
    if (bytes.empty()) {
        const Picture small = Cartoon(32, 32, int(state.range(0)));
        bytes = MakeFilm(small);
    }
    // The film is destroyed at the end of each iteration, so releasing it is part of the measured
    // time.
    for (auto _ : state) {
        const vornfilm::Film film(bytes.data(), uint32_t(bytes.size()));
        benchmark::DoNotOptimize(film->frames);
    }
    // Gives the library the n for the linear fit that main asks for with Complexity.
    state.SetComplexityN(state.range(0));
}

// The films of VORNFILM_BENCH_FILMS, and the digest of each one's frames.
struct FileFilm {
    std::string name;
    std::vector<uint8_t> bytes;
    // Set by DecodeFileFilm and read by PrintSummary after the runs. 0 stands for no digest, as
    // when the film was not run or a frame gave no pixels.
    uint64_t digest = 0;
    size_t frameBytes = 0; // of one frame's pixel rows
};

std::vector<FileFilm> &FileFilms() {
    static std::vector<FileFilm> films = [] {
        std::vector<FileFilm> all;
        const char *folder = std::getenv("VORNFILM_BENCH_FILMS");
        // Without the variable the list is empty, and no film files are registered or printed.
        if (folder == nullptr) return all;
        std::error_code error;
        // With the error code, a folder that cannot be opened gives an empty range instead of an
        // exception.
        for (const auto &entry : std::filesystem::directory_iterator(folder, error)) {
            if (entry.path().extension() != ".film") continue;
            std::ifstream file(entry.path(), std::ios::binary);
            FileFilm film;
            film.name = entry.path().filename().string();
            film.bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
            all.push_back(std::move(film));
        }
        // A directory is listed in no particular order. Sorting by name makes the runs and digests
        // of two builds line up.
        std::sort(all.begin(), all.end(),
                  [](const FileFilm &a, const FileFilm &b) { return a.name < b.name; });
        return all;
    }();
    return films;
}

// FNV-1a over each frame's rows, top first, the pixel bytes of each row only.
uint64_t FramesDigest(VornFilm &film, size_t *frameBytes) {
    uint64_t digest = 14695981039346656037u;
    for (int32_t frame = 0; frame < film.frameCount; ++frame) {
        // Forgetting which frame is held makes the next call decode even if it asks for that same
        // frame.
        film.decodedFrame = -1;
        VornFilm_GetDIB(&film, frame);
        if (film.bitmap.pixels == nullptr) return 0;
        // Works for any bit depth: the row's bits are rounded up to whole bytes for the digest and
        // to 4 bytes for the stride. 213 pixels at 4 bits are 852 bits, which gives 107 bytes in a
        // stride of 108.
        const size_t bits = size_t(film.bitmap.header->biBitCount) * size_t(film.bitmap.pixelWidth);
        const size_t rowBytes = (bits + 7) / 8, stride = (bits + 31) / 32 * 4;
        *frameBytes = rowBytes * size_t(film.frameHeight);
        // Counts from the last stored row down to 0, which is top to bottom in a bottom-up bitmap.
        // The digest carries on from frame to frame, so the order of the frames matters too.
        for (int32_t row = film.frameHeight; row-- > 0;)
            for (size_t i = 0; i < rowBytes; ++i)
                digest = (digest ^ film.bitmap.pixels[size_t(row) * stride + i]) * 1099511628211u;
    }
    return digest;
}

// Every frame in turn, each one decoded afresh.
void DecodeFileFilm(benchmark::State &state, FileFilm *file) {
    vornfilm::Film owner(file->bytes.data(), uint32_t(file->bytes.size()));
    VornFilm &film = *owner;
    // One frame is enough here, unlike in DecodeFilm, because the loop resets decodedFrame before
    // each request.
    if (film.frameCount < 1) {
        state.SkipWithError("film not loaded");
        return;
    }
    // Done before the timed loop, so hashing is not measured. It also fills in frameBytes, which
    // the byte count at the end relies on.
    file->digest = FramesDigest(film, &file->frameBytes);
    int32_t frame = 0;
    for (auto _ : state) {
        frame = frame + 1 < film.frameCount ? frame + 1 : 0;
        film.decodedFrame = -1;
        benchmark::DoNotOptimize(VornFilm_GetDIB(&film, frame));
        benchmark::ClobberMemory();
    }
    state.counters["frames"] = double(film.frameCount);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(file->frameBytes));
}

// Prints results as the console reporter does and keeps the figures PrintSummary needs. If a name
// is reported more than once, the last value stays.
class Collector : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> rates;   // bytes per second by run name
    std::map<std::string, double> seconds; // real time per iteration
    void ReportRuns(const std::vector<Run> &runs) override {
        for (const Run &run : runs) {
            // Leaves out failed runs and aggregates, such as the complexity fit of Create2, which
            // are not times of a single run.
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            // The library derives this counter from SetBytesProcessed. Create2 does not set it and
            // so appears in `seconds` alone.
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end()) rates[run.benchmark_name()] = it->second.value;
            // The value is in the run's time unit. No benchmark here changes the default of
            // nanoseconds, and the summary prints it as ns.
            seconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

// Gives 0 for a run that was filtered out, failed or was not built in, and PrintSummary checks for
// that before dividing.
double Rate(const Collector &c, const std::string &name) {
    const auto it = c.rates.find(name);
    return it == c.rates.end() ? 0 : it->second;
}

void PrintSummary(const Collector &collector) {
    std::printf("\n%-30s %10s %10s %10s %9s %9s %12s %12s\n", "content (8 bits per pixel)", "film MB/s",
                "giflib", "memcpy", "x giflib", "x memcpy", "film B/frame", "GIF B/frame");
    for (const Picture &picture : Pictures()) {
        const double ours = Rate(collector, "film/" + picture.name);
        const double gif = Rate(collector, "giflib/" + picture.name);
        const double copy = Rate(collector, "memcpy/" + picture.name);
        size_t gifBytes = 0;
        for (const auto &g : picture.gifs)
            gifBytes += g.size();
        // The average is over the GIFs and not over the frames, since a photograph has one GIF for
        // its two frames.
        const double gifPerFrame = picture.gifs.empty() ? 0 : double(gifBytes) / double(picture.gifs.size());
        const double filmPerFrame = double(picture.filmFrameBytes) / double(picture.frames.size());
        std::printf("%-30s %10.0f %10.0f %10.0f %9.2f %9.3f %12.0f %12.0f\n", picture.name.c_str(),
                    ours / 1e6, gif / 1e6, copy / 1e6, gif > 0 ? ours / gif : 0.0,
                    copy > 0 ? ours / copy : 0.0, filmPerFrame, gifPerFrame);
    }
    for (const FileFilm &film : FileFilms())
        if (film.digest != 0)
            std::printf("\nfilm file %-28s frames digest %016llx", film.name.c_str(),
                        static_cast<unsigned long long>(film.digest));
    std::printf("\nVornFilm_Create2, time per frame:");
    // These have to match the Arg values and the ArgName in main, which form names like
    // "Create2/frames:100". A run of 5000 ns with 100 frames is printed as 50.0 ns.
    for (const char *frames : {"10", "100", "1000"}) {
        const auto it = collector.seconds.find(std::string("Create2/frames:") + frames);
        if (it != collector.seconds.end())
            std::printf("  %s frames %.1f ns", frames, it->second / std::stod(frames));
    }
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv) {
    // Must come before Pictures(), whose large buffers would otherwise be allocated under the old
    // threshold.
    if (std::getenv("VORNFILM_BENCH_MAP_BLOCKS") != nullptr) MapLargeBlocks();
    // Building the pictures happens here, before the options are read, so it takes place even if a
    // filter excludes them.
    for (const Picture &picture : Pictures()) {
        benchmark::RegisterBenchmark(("film/" + picture.name).c_str(), DecodeFilm, &picture);
#if defined(VORNFILM_HAVE_GIFLIB)
        benchmark::RegisterBenchmark(("giflib/" + picture.name).c_str(), DecodeGifs, &picture);
#endif
        benchmark::RegisterBenchmark(("memcpy/" + picture.name).c_str(), CopyFrame, &picture);
    }
    for (FileFilm &film : FileFilms())
        benchmark::RegisterBenchmark(("film/file " + film.name).c_str(), DecodeFileFilm, &film);
    benchmark::RegisterBenchmark("Create2", LoadFilm)
        ->ArgName("frames")
        ->Arg(10)
        ->Arg(100)
        ->Arg(1000)
        ->Complexity(benchmark::oN);
    benchmark::Initialize(&argc, argv);
    Collector collector;
    // The collector's rates and the film digests are filled in during this call, so the summary
    // has to come after it.
    benchmark::RunSpecifiedBenchmarks(&collector);
    PrintSummary(collector);
    benchmark::Shutdown();
    return 0;
}
