// One animated GIF at the film's frame period, looping unless --loop says.
#include <cstring>
#include <optional>
#include <vector>

#include "export/exporters.hpp"
#include "formats/gif_file.hpp"
#include "system/output_file.hpp"

namespace vornfilm::cli {
namespace {

class GifExporter final : public StreamExporter {
  public:
    void Begin(ExportJob &job) override {
        period_ = job.film.PeriodMs();
        file_.emplace(job.output);
        // Every frame of a film of 8 bits or fewer fits one table of its size.
        const int bits = job.film.Record().bitsPerPixel;
        writer_.emplace(file_->TempPath(), job.film.DisplayWidth() * job.scale,
                        job.film.DisplayHeight() * job.scale, job.plays, bits <= 8 ? 1 << bits : 256,
                        job.output);
    }
    // Draws into one picture kept from frame to frame, rather than a new one each time.
    void Frame(FrameRenderer &renderer, int32_t frame, int scale) override {
        renderer.Draw(frame);
        const int width = renderer.Width() * scale, height = renderer.Height() * scale;
        if (picture_.width != width || picture_.height != height) picture_ = Image(width, height);
        rgb_.resize(size_t(width) * 3);
        for (int32_t y = 0; y < renderer.Height(); ++y) {
            renderer.RgbRow(y, scale, rgb_.data());
            uint8_t *p = picture_.At(0, y * scale);
            for (size_t x = 0; x < size_t(width); ++x, p += 4)
                p[0] = rgb_[3 * x], p[1] = rgb_[3 * x + 1], p[2] = rgb_[3 * x + 2], p[3] = 255;
            for (int i = 1; i < scale; ++i)
                std::memcpy(picture_.At(0, y * scale + i), picture_.At(0, y * scale), size_t(width) * 4);
        }
        Add(picture_);
    }
    void Finish() override {
        writer_->Finish();
        file_->Commit();
    }

  private:
    void Add(const Image &frame) {
        // GIF delays are centiseconds: each frame ends where the film's clock
        // says, so rounding never drifts.
        const long long start = (index_ * period_ + 5) / 10;
        ++index_;
        const long long end = (index_ * period_ + 5) / 10;
        writer_->AddFrame(frame, int(end - start));
    }

    std::optional<OutputFile> file_;
    std::optional<GifWriter> writer_;
    long long period_ = 0;
    long long index_ = 0;
    Image picture_;
    std::vector<uint8_t> rgb_;
};

} // namespace

std::unique_ptr<Exporter> MakeGifExporter() {
    return std::make_unique<GifExporter>();
}

} // namespace vornfilm::cli
