// A PNG picture for each frame, named by a printf-style pattern.
#include <array>
#include <cstdio>
#include <memory>
#include <vector>

#include "colour_index.hpp"
#include "exporters.hpp"
#include "file_path.hpp"
#include "media_error.hpp"
#include "output_file.hpp"
#include "png_file.hpp"

namespace vornfilm::cli {
namespace {

class PngExporter final : public Exporter {
  public:
    void Begin(ExportJob &job) override {
        pattern_ = job.output;
        indexed_ = job.film.Record().bitsPerPixel <= 8;
        number_ = startNumber_ = job.startNumber;
        single_ = !IsPattern(pattern_);
        if (single_ && job.frames.first != job.frames.last)
            throw InputError("'" + pattern_ + "' names one picture but " +
                             std::to_string(job.frames.last - job.frames.first + 1) +
                             " frames are exported; use a pattern such as frame%04d.png");
        // Every name is checked before the first is written, so that a
        // refusal never leaves half a series.
        if (single_) CheckOutputPath(pattern_);
        for (long n = 0; !single_ && n <= long(job.frames.last) - job.frames.first; ++n)
            CheckOutputPath(ExpandPattern(pattern_, number_ + n));
    }
    ~PngExporter() override {
        // A series that stops part way takes back the pictures it wrote.
        std::error_code ignored;
        if (!finished_)
            for (const std::string &name : written_)
                std::filesystem::remove(FilePath(name), ignored);
    }
    void Frame(const Image &frame) override {
        OutputFile file(single_ ? pattern_ : ExpandPattern(pattern_, number_++));
        // Films of few colours (every film of 1, 4 or 8 bits) give indexed
        // pictures: smaller, and faster to encode. The palette grows from
        // frame to frame, so the pictures of a series share their indices.
        if (colours_.Map(frame, indices_))
            WriteIndexedPng(file.TempPath(), frame.width, frame.height, indices_, colours_.Palette(),
                            file.FinalPath());
        else
            WritePng(file.TempPath(), frame, file.FinalPath());
        file.Commit();
        written_.push_back(file.FinalPath());
    }
    // Rows go from the drawn frame to the encoder one at a time. A film of
    // 8 bits or fewer gives indexed pictures, which need the frame's colours
    // first: its indices at display size are held, a byte a pixel.
    void FrameFrom(FrameRenderer &renderer, int32_t frame, int scale) override {
        const std::unique_ptr<FrameWork> work =
            DrawFrame(renderer, frame, int32_t(number_++ - startNumber_), scale);
        OrderFrame(*work);
        EncodeFrame(*work, renderer);
        CommitFrame(*work);
    }

    bool FramesStandAlone() const override { return true; }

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
        for (size_t k = 0; k < picture.colours.size(); ++k) {
            const int at = colours_.Find(picture.colours[k]);
            if (at < 0) return;
            picture.toPalette[k] = uint8_t(at);
        }
        picture.indexed = true;
        picture.palette = colours_.Palette();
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
                    for (uint32_t x = 0; x < width; ++x)
                        out[x] = picture.toPalette[in[x / scale]];
                },
                file.FinalPath());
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

  private:
    struct Picture : FrameWork {
        std::vector<uint32_t> colours; // 0x00RRGGBB, in order of first sight
        std::vector<uint8_t> pixels;   // each pixel's place in `colours`, rows top first
        bool indexed = false;          // the series' palette holds every colour
        std::vector<uint8_t> toPalette;
        std::vector<std::array<uint8_t, 3>> palette; // the series' palette as of this frame
        std::unique_ptr<OutputFile> file;
    };

    // The drawn frame's colours and pixels into `picture`; at the first
    // colour past what a palette holds, that colour ends the list (the frame
    // cannot be indexed, but the colours before it still join the series).
    static void LookAt(const FrameRenderer &renderer, Picture &picture) {
        const auto w = size_t(renderer.Width()), h = size_t(renderer.Height());
        picture.pixels.resize(w * h);
        std::vector<uint8_t> row(w * 3);
        ColourIndex seen;
        uint32_t last = 0xFFFFFFFFu;
        int index = 0;
        for (size_t y = 0; y < h; ++y) {
            renderer.RgbRow(int32_t(y), 1, row.data());
            for (size_t x = 0; x < w; ++x) {
                const uint8_t *p = &row[x * 3];
                const uint32_t rgb = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                if (rgb != last) {
                    index = seen.Find(rgb);
                    if (index < 0) {
                        picture.colours.push_back(rgb);
                        return;
                    }
                    if (size_t(index) == picture.colours.size()) picture.colours.push_back(rgb);
                    last = rgb;
                }
                picture.pixels[y * w + x] = uint8_t(index);
            }
        }
    }

    std::string pattern_;
    bool indexed_ = false;
    long number_ = 1;
    bool single_ = false;
    bool finished_ = false;
    std::vector<std::string> written_;
    ColourIndex colours_;
    std::vector<uint8_t> indices_;
    long startNumber_ = 1;
};

} // namespace

std::unique_ptr<Exporter> MakePngExporter() {
    return std::make_unique<PngExporter>();
}

} // namespace vornfilm::cli
