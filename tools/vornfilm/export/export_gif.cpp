// One animated GIF at the film's frame period, looping unless --loop says.
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include <vornfilm/palette_rows.hpp>
#include <vornfilm/see_through.hpp>

#include "export/exporters.hpp"
#include "formats/gif_file.hpp"
#include "host/media_error.hpp"
#include "system/output_file.hpp"

namespace vornfilm::cli {
namespace {

class GifExporter final : public StreamExporter {
  public:
    void Begin(ExportJob &job) override {
        film_ = &job.film;
        period_ = job.film.PeriodMs();
        file_.emplace(job.output);
        // Every frame of a film of 8 bits or fewer fits one table of its size.
        const int bits = job.film.Record().bitsPerPixel;
        writer_.emplace(file_->TempPath(), job.film.DisplayWidth() * job.scale,
                        job.film.DisplayHeight() * job.scale, job.plays, bits <= 8 ? 1 << bits : 256,
                        job.output, job.transparent);
        seeThrough_ = job.transparent ? SeeThroughIndex(job.film.Record()) : -1;
        // A palette film's indices go into the GIF as they are, without
        // being drawn in colour and looked up again, where its display
        // pixels are its pixels once or twice over, as drawing places them
        // (see-through frames are written whole, from their colours).
        const VornFilm &record = job.film.Record();
        indexed_ = bits <= 8 && !job.transparent &&
                   WholeMultiple(record.frameDisplayWidth, record.frameWidth) &&
                   WholeMultiple(record.frameDisplayHeight, record.frameHeight);
    }
    bool KeepsSeeThrough() const override { return true; }
    // Draws into one picture kept from frame to frame, rather than a new one each time.
    void Frame(FrameRenderer &renderer, int32_t frame, int scale) override {
        if (indexed_) return AddIndexed(frame, scale);
        renderer.Draw(frame);
        const int width = renderer.Width() * scale, height = renderer.Height() * scale;
        if (picture_.width != width || picture_.height != height) picture_ = Image(width, height);
        rgb_.resize(size_t(width) * 3);
        for (int32_t y = 0; y < renderer.Height(); ++y) {
            renderer.RgbRow(y, scale, rgb_.data());
            uint8_t *p = picture_.At(0, y * scale);
            for (size_t x = 0; x < size_t(width); ++x, p += 4)
                p[0] = rgb_[3 * x], p[1] = rgb_[3 * x + 1], p[2] = rgb_[3 * x + 2], p[3] = 255;
            if (seeThrough_ >= 0) ClearSeeThrough(renderer, y, scale);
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
    // See-through pixels of row y become clear (all four bytes 0).
    void ClearSeeThrough(const FrameRenderer &renderer, int32_t y, int scale) {
        clear_.resize(size_t(renderer.Width()));
        if (!renderer.Drawn() || !SeeThroughRow(*renderer.Drawn(), renderer.Width(), renderer.Height(), y,
                                                unsigned(seeThrough_), clear_.data()))
            throw std::logic_error("a palette film's frame drawn from a bitmap without indices");
        uint8_t *p = picture_.At(0, y * scale);
        for (size_t x = 0; x < clear_.size(); ++x)
            if (clear_[x]) std::memset(p + x * size_t(scale) * 4, 0, size_t(scale) * 4);
    }

    static bool WholeMultiple(int32_t display, int32_t pixels) {
        return display == pixels || (display % 2 == 0 && display / 2 == pixels);
    }

    void AddIndexed(int32_t frame, int scale) {
        VornDIB *dib = VornFilm_GetDIB(&film_->Record(), frame);
        const int width = film_->DisplayWidth() * scale, height = film_->DisplayHeight() * scale;
        if (!dib || !rows_.Set(*dib, width, height))
            throw InputError(film_->Path() + ": frame " + std::to_string(frame) + " cannot be drawn");
        indices_.width = width, indices_.height = height;
        indices_.indices.resize(size_t(width) * size_t(height));
        uint8_t same[256];
        for (uint32_t i = 0; i < 256; ++i) {
            same[i] = uint8_t(i);
            const RGBQUAD &quad = rows_.Colour(i < rows_.Colours() ? i : 0);
            indices_.colours[i] = {quad.rgbRed, quad.rgbGreen, quad.rgbBlue};
        }
        for (int y = 0; y < height; ++y) {
            uint8_t *row = indices_.indices.data() + size_t(y) * size_t(width);
            if (y > 0 && rows_.SourceRow(y) == rows_.SourceRow(y - 1))
                std::memcpy(row, row - width, size_t(width));
            else if (rows_.SameWidth())
                std::memcpy(row, rows_.Indices(rows_.SourceRow(y)), size_t(width));
            else
                rows_.Row(y, same, row);
        }
        Add(indices_);
    }

    template <typename Picture> void Add(const Picture &frame) {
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
    LoadedFilm *film_ = nullptr;
    bool indexed_ = false;
    PaletteRows rows_;
    IndexedImage indices_;
    int seeThrough_ = -1; // the see-through index with --transparent
    std::vector<uint8_t> clear_;
};

} // namespace

std::unique_ptr<Exporter> MakeGifExporter() {
    return std::make_unique<GifExporter>();
}

} // namespace vornfilm::cli
