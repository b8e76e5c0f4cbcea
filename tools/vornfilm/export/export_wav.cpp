// The soundtrack as a viewer hears it, as a 16-bit stereo WAV file.
#include <cstdio>
#include <optional>

#include "export/exporters.hpp"
#include "render/soundtrack_renderer.hpp"
#include "system/output_file.hpp"

namespace vornfilm::cli {
namespace {

constexpr uint32_t exportRate = 44100;

class WavExporter final : public Exporter {
  public:
    void Begin(ExportJob &job) override {
        // Only the address is kept, so the job must stay alive until Finish has run.
        job_ = &job;
        file_.emplace(job.output);
    }
    void Finish() override {
        // The whole file is made here, since no frames are taken; a render that throws skips the
        // Commit below.
        RenderSoundtrackToWav(job_->film, job_->frames.first, job_->frames.last, exportRate, 2,
                              file_->TempPath(), file_->FinalPath());
        file_->Commit();
        // A film without a soundtrack still gives a committed file, so this is a note and not an
        // error.
        if (!job_->film.HasSoundtrack())
            std::fprintf(stderr, "vornfilm: note: %s has no soundtrack; %s is silent\n",
                         job_->film.Path().c_str(), job_->output.c_str());
    }

  private:
    ExportJob *job_ = nullptr;
    std::optional<OutputFile> file_;
};

} // namespace

std::unique_ptr<Exporter> MakeWavExporter() {
    return std::make_unique<WavExporter>();
}

} // namespace vornfilm::cli
