// A PNG picture for each frame, named by a printf-style pattern.
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <vornfilm/see_through.hpp>

#include "export/exporters.hpp"
#include "formats/colour_index.hpp"
#include "formats/png_file.hpp"
#include "host/media_error.hpp"
#include "system/file_path.hpp"
#include "system/output_file.hpp"

namespace vornfilm::cli {
namespace {

// Films of few colours (every film of 1, 4 or 8 bits) give indexed pictures:
// smaller, and faster to encode. The palette grows from frame to frame, so
// the pictures of a series share their indices. Rows go from the drawn frame
// to the encoder one at a time; an indexed picture needs the frame's colours
// first, so its indices at display size are held, a byte a pixel.
class PngExporter final : public SeriesExporter {
  public:
    void Begin(ExportJob &job) override {
        pattern_ = job.output;
        indexed_ = job.film.Record().bitsPerPixel <= 8;
        if (job.transparent) {
            // Entry 0 of each picture's palette is the see-through one, in the
            // colour of the film's own see-through entry; the others follow.
            seeThrough_ = SeeThroughIndex(job.film.Record());
            const uint32_t word = job.film.Record().paletteEntry0;
            clearColour_ = {uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)};
            colours_ = ColourIndex(255);
        }
        startNumber_ = job.startNumber;
        single_ = !IsPattern(pattern_);
        if (single_ && job.frames.first != job.frames.last)
            throw InputError("'" + pattern_ + "' names one picture but " +
                             std::to_string(job.frames.last - job.frames.first + 1) +
                             " frames are exported; use a pattern such as frame%04d.png");
        // Every name is checked before the first is written, so that a
        // refusal never leaves half a series.
        if (single_) CheckOutputPath(pattern_);
        for (long n = 0; !single_ && n <= long(job.frames.last) - job.frames.first; ++n)
            CheckOutputPath(ExpandPattern(pattern_, startNumber_ + n));
    }
    ~PngExporter() override {
        // A series that stops part way takes back the pictures it wrote, and
        // says so.
        std::error_code ignored;
        if (finished_ || written_.empty()) return;
        for (const std::string &name : written_)
            std::filesystem::remove(FilePath(name), ignored);
        std::fprintf(
            stderr,
            "vornfilm: note: the series stopped part way; the %zu picture%s written (%s%s) %s removed\n",
            written_.size(), written_.size() == 1 ? "" : "s", written_.front().c_str(),
            written_.size() == 1 ? "" : (" to " + written_.back()).c_str(),
            written_.size() == 1 ? "was" : "were");
    }
    // The frame drawn, and for an indexed series its colours in order of
    // first sight (up to one past what a palette holds) and each pixel's
    // place among them.
    std::unique_ptr<FrameWork> DrawFrame(FrameRenderer &renderer, int32_t frame, int32_t index,
                                         int scale) const override {
        auto work = std::make_unique<Picture>();
        work->frame = frame, work->index = index, work->scale = scale;
        renderer.Draw(frame);
        if (indexed_) LookAt(renderer, *work);
        return work;
    }
    // The series' palette takes the frame's colours as they were first seen,
    // up to the first that does not fit: then the frame is a true-colour one.
    void OrderFrame(FrameWork &work) override {
        auto &picture = static_cast<Picture &>(work);
        if (!indexed_) return;
        picture.toPalette.resize(picture.colours.size());
        const int first = seeThrough_ >= 0 ? 1 : 0;
        for (size_t k = 0; k < picture.colours.size(); ++k) {
            const int at = colours_.Find(picture.colours[k]);
            if (at < 0) {
                // A palette film has no more opaque colours than entries
                // beside its see-through one.
                if (first) throw std::logic_error("a see-through series past 255 colours");
                return;
            }
            picture.toPalette[k] = uint8_t(at + first);
        }
        picture.indexed = true;
        picture.palette.clear();
        if (first) picture.palette.push_back(clearColour_);
        picture.palette.insert(picture.palette.end(), colours_.Palette().begin(), colours_.Palette().end());
    }
    void EncodeFrame(FrameWork &work, const FrameRenderer &renderer) const override {
        auto &picture = static_cast<Picture &>(work);
        const auto scale = uint32_t(picture.scale);
        picture.file = std::make_unique<OutputFile>(
            single_ ? pattern_ : ExpandPattern(pattern_, startNumber_ + picture.index));
        OutputFile &file = *picture.file;
        const auto width = uint32_t(renderer.Width()) * scale;
        const auto height = uint32_t(renderer.Height()) * scale;
        if (picture.indexed) {
            const auto drawnWidth = size_t(renderer.Width());
            WriteIndexedPngRows(
                file.TempPath(), width, height, picture.palette,
                [&](uint32_t y, uint8_t *out) {
                    const uint8_t *in = &picture.pixels[size_t(y / scale) * drawnWidth];
                    const uint8_t *clear =
                        picture.clear.empty() ? nullptr : &picture.clear[size_t(y / scale) * drawnWidth];
                    if (scale == 1)
                        for (size_t x = 0; x < drawnWidth; ++x)
                            out[x] = clear && clear[x] ? 0 : picture.toPalette[in[x]];
                    else
                        for (size_t x = 0; x < drawnWidth; ++x, out += scale)
                            std::memset(out, clear && clear[x] ? 0 : picture.toPalette[in[x]], scale);
                },
                file.FinalPath(), seeThrough_ >= 0 ? 0 : -1);
        } else {
            WritePngRows(
                file.TempPath(), width, height,
                [&renderer, scale](uint32_t y, uint8_t *out) {
                    renderer.RgbRow(int32_t(y / scale), int(scale), out);
                },
                file.FinalPath());
        }
    }
    void CommitFrame(FrameWork &work) override {
        OutputFile &file = *static_cast<Picture &>(work).file;
        file.Commit();
        written_.push_back(file.FinalPath());
    }
    void Finish() override { finished_ = true; }
    bool KeepsSeeThrough() const override { return true; }

  private:
    struct Picture : FrameWork {
        std::vector<uint32_t> colours; // 0x00RRGGBB, in order of first sight
        std::vector<uint8_t> pixels;   // each pixel's place in `colours`, rows top first
        std::vector<uint8_t> clear;    // with --transparent, 1 for each see-through pixel
        bool indexed = false;          // the series' palette holds every colour
        std::vector<uint8_t> toPalette;
        std::vector<std::array<uint8_t, 3>> palette; // the series' palette as of this frame
        std::unique_ptr<OutputFile> file;
    };

    // The drawn frame's colours and pixels into `picture`; at the first
    // colour past what a palette holds, that colour ends the list (the frame
    // cannot be indexed, but the colours before it still join the series).
    void LookAt(const FrameRenderer &renderer, Picture &picture) const {
        picture.pixels.resize(size_t(renderer.Width()) * size_t(renderer.Height()));
        if (seeThrough_ >= 0) {
            // See-through pixels take no colour of the series' palette.
            const int32_t w = renderer.Width();
            picture.clear.resize(picture.pixels.size());
            for (int32_t y = 0; y < renderer.Height(); ++y)
                if (!renderer.Drawn() ||
                    !SeeThroughRow(*renderer.Drawn(), w, renderer.Height(), y, unsigned(seeThrough_),
                                   &picture.clear[size_t(y) * size_t(w)]))
                    throw std::logic_error("a palette film's frame drawn from a bitmap without indices");
            LookAtColours(renderer, picture, 255);
            return;
        }
        if (!LookAtIndices(renderer, picture)) LookAtColours(renderer, picture);
    }

    // A colour seen for the first time at pixel (x, y): its place among the
    // frame's colours, or -1 (and the colour ends the list) when it is one
    // past what a palette holds.
    static int Sighted(const FrameRenderer &renderer, int32_t x, int32_t y, ColourIndex &seen,
                       Picture &picture) {
        const uint32_t rgb = renderer.Rgb(x, y);
        const int place = seen.Find(rgb);
        if (place < 0 || size_t(place) == picture.colours.size()) picture.colours.push_back(rgb);
        return place;
    }

    // Through the palette indices of the film's bitmap, when it is one that
    // the frame shows pixel for pixel or doubled: a pixel's colour is that of
    // its index, so only an index's first pixel is looked up, and the
    // colours come in the same order as they do pixel by pixel. False (and
    // nothing looked at) for any other bitmap.
    static bool LookAtIndices(const FrameRenderer &renderer, Picture &picture) {
        const VornDIB *dib = renderer.Drawn();
        if (!dib || !dib->header || !dib->pixels) return false;
        const BITMAPINFOHEADER &header = *dib->header;
        const int bits = header.biBitCount;
        const int32_t w = renderer.Width(), h = renderer.Height(), pw = dib->pixelWidth,
                      ph = dib->pixelHeight;
        if ((bits != 1 && bits != 4 && bits != 8) || pw <= 0 || ph <= 0 || header.biWidth != pw ||
            header.biHeight != ph || (w != pw && w != 2 * pw) || (h != ph && h != 2 * ph))
            return false;
        const int xShift = w == pw ? 0 : 1, yShift = h == ph ? 0 : 1;
        const size_t stride = (size_t(pw) * size_t(bits) + 31) / 32 * 4;
        const unsigned mask = (1u << bits) - 1;
        std::array<int16_t, 256> placeOf;
        placeOf.fill(-1);
        ColourIndex seen;
        for (int32_t y = 0; y < h; ++y) {
            // Rows are stored bottom row first.
            const uint8_t *row = dib->pixels + size_t(ph - 1 - (y >> yShift)) * stride;
            uint8_t *out = &picture.pixels[size_t(y) * size_t(w)];
            for (int32_t x = 0; x < w; ++x) {
                const int32_t px = x >> xShift;
                const unsigned index =
                    bits == 8 ? row[px]
                              : (row[size_t(px) * size_t(bits) / 8] >> (8 - bits - (px * bits) % 8)) & mask;
                int place = placeOf[index];
                if (place < 0) {
                    place = Sighted(renderer, x, y, seen, picture);
                    if (place < 0) return true;
                    placeOf[index] = int16_t(place);
                }
                out[x] = uint8_t(place);
            }
        }
        return true;
    }

    // Pixel by pixel through the drawn colours, for any other bitmap, and
    // past the see-through pixels (picture.clear) when there are any.
    static void LookAtColours(const FrameRenderer &renderer, Picture &picture, size_t most = 256) {
        const int32_t w = renderer.Width(), h = renderer.Height();
        ColourIndex seen(most);
        uint32_t last = 0xFFFFFFFFu;
        int place = 0;
        for (int32_t y = 0; y < h; ++y) {
            uint8_t *out = &picture.pixels[size_t(y) * size_t(w)];
            const uint8_t *clear = picture.clear.empty() ? nullptr : &picture.clear[size_t(y) * size_t(w)];
            for (int32_t x = 0; x < w; ++x) {
                if (clear && clear[x]) {
                    out[x] = 0;
                    continue;
                }
                const uint32_t rgb = renderer.Rgb(x, y);
                if (rgb != last) {
                    place = Sighted(renderer, x, y, seen, picture);
                    if (place < 0) return;
                    last = rgb;
                }
                out[x] = uint8_t(place);
            }
        }
    }

    std::string pattern_;
    bool indexed_ = false;
    bool single_ = false;
    bool finished_ = false;
    std::vector<std::string> written_;
    ColourIndex colours_;
    long startNumber_ = 1;
    int seeThrough_ = -1; // the film's see-through index with --transparent
    std::array<uint8_t, 3> clearColour_{};
};

} // namespace

std::unique_ptr<Exporter> MakePngExporter() {
    return std::make_unique<PngExporter>();
}

} // namespace vornfilm::cli
