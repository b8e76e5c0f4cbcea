// One animated GIF at the film's frame period, looping unless --loop says.
#include <optional>

#include "exporters.hpp"
#include "gif_file.hpp"
#include "output_file.hpp"

namespace vornfilm::cli {
namespace {

class GifExporter final : public Exporter {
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
    void Frame(const Image &frame) override {
        // GIF delays are centiseconds: each frame ends where the film's clock
        // says, so rounding never drifts.
        const long long start = (index_ * period_ + 5) / 10;
        ++index_;
        const long long end = (index_ * period_ + 5) / 10;
        writer_->AddFrame(frame, int(end - start));
    }
    void Finish() override {
        writer_->Finish();
        file_->Commit();
    }

  private:
    std::optional<OutputFile> file_;
    std::optional<GifWriter> writer_;
    long long period_ = 0;
    long long index_ = 0;
};

} // namespace

std::unique_ptr<Exporter> MakeGifExporter() {
    return std::make_unique<GifExporter>();
}

} // namespace vornfilm::cli
