// A PNG picture for each frame, named by a printf-style pattern.
#include "exporters.hpp"
#include "media_error.hpp"
#include "output_file.hpp"
#include "png_file.hpp"

namespace vornfilm::cli {
namespace {

class PngExporter final : public Exporter {
  public:
    void Begin(ExportJob &job) override {
        pattern_ = job.output;
        number_ = job.startNumber;
        single_ = !IsPattern(pattern_);
        if (single_ && job.frames.first != job.frames.last)
            throw InputError("'" + pattern_ + "' names one picture but " +
                             std::to_string(job.frames.last - job.frames.first + 1) +
                             " frames are exported; use a pattern such as frame%04d.png");
    }
    void Frame(const Image &frame) override {
        OutputFile file(single_ ? pattern_ : ExpandPattern(pattern_, number_++));
        WritePng(file.TempPath(), frame);
        file.Commit();
    }
    // Rows go from the drawn frame to the encoder one at a time.
    void FrameFrom(FrameRenderer &renderer, int32_t frame, int scale) override {
        renderer.Draw(frame);
        OutputFile file(single_ ? pattern_ : ExpandPattern(pattern_, number_++));
        const auto width = uint32_t(renderer.Width()) * uint32_t(scale);
        const auto height = uint32_t(renderer.Height()) * uint32_t(scale);
        WritePngRows(file.TempPath(), width, height, [&renderer, scale](uint32_t y, uint8_t *out) {
            renderer.RgbRow(int32_t(y / uint32_t(scale)), scale, out);
        });
        file.Commit();
    }
    void Finish() override {}

  private:
    std::string pattern_;
    long number_ = 1;
    bool single_ = false;
};

} // namespace

std::unique_ptr<Exporter> MakePngExporter() {
    return std::make_unique<PngExporter>();
}

} // namespace vornfilm::cli
