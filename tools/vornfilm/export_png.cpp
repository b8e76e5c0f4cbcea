// A PNG picture for each frame, named by a printf-style pattern.
#include <cstdio>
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
        number_ = job.startNumber;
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
        renderer.Draw(frame);
        OutputFile file(single_ ? pattern_ : ExpandPattern(pattern_, number_++));
        const auto width = uint32_t(renderer.Width()) * uint32_t(scale);
        const auto height = uint32_t(renderer.Height()) * uint32_t(scale);
        if (indexed_ && MapDrawn(renderer)) {
            const auto drawnWidth = size_t(renderer.Width());
            WriteIndexedPngRows(
                file.TempPath(), width, height, colours_.Palette(),
                [&](uint32_t y, uint8_t *out) {
                    const uint8_t *in = &indices_[size_t(y / uint32_t(scale)) * drawnWidth];
                    for (uint32_t x = 0; x < width; ++x)
                        out[x] = in[x / uint32_t(scale)];
                },
                file.FinalPath());
        } else {
            WritePngRows(
                file.TempPath(), width, height,
                [&renderer, scale](uint32_t y, uint8_t *out) {
                    renderer.RgbRow(int32_t(y / uint32_t(scale)), scale, out);
                },
                file.FinalPath());
        }
        file.Commit();
        written_.push_back(file.FinalPath());
    }
    void Finish() override { finished_ = true; }

  private:
    // The drawn frame's palette indices into indices_; false when its colours
    // do not fit the palette.
    bool MapDrawn(const FrameRenderer &renderer) {
        const auto w = size_t(renderer.Width()), h = size_t(renderer.Height());
        indices_.resize(w * h);
        row_.resize(w * 3);
        uint32_t last = 0xFFFFFFFFu;
        int index = 0;
        for (size_t y = 0; y < h; ++y) {
            renderer.RgbRow(int32_t(y), 1, row_.data());
            for (size_t x = 0; x < w; ++x) {
                const uint8_t *p = &row_[x * 3];
                const uint32_t rgb = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                if (rgb != last) {
                    index = colours_.Find(rgb);
                    if (index < 0) return false;
                    last = rgb;
                }
                indices_[y * w + x] = uint8_t(index);
            }
        }
        return true;
    }

    std::string pattern_;
    bool indexed_ = false;
    std::vector<uint8_t> row_;
    long number_ = 1;
    bool single_ = false;
    bool finished_ = false;
    std::vector<std::string> written_;
    ColourIndex colours_;
    std::vector<uint8_t> indices_;
};

} // namespace

std::unique_ptr<Exporter> MakePngExporter() {
    return std::make_unique<PngExporter>();
}

} // namespace vornfilm::cli
