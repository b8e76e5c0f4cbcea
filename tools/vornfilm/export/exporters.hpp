// Exporters: one small object for each kind of output, chosen by the output
// name. The export verb hands each one the frames in order.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "export/frame_range.hpp"
#include "host/image.hpp"
#include "render/frame_renderer.hpp"
#include "render/loaded_film.hpp"
#include "system/output_file.hpp"

namespace vornfilm::cli {

struct ExportJob {
    LoadedFilm &film;
    FrameRange frames;
    int scale = 1;
    int startNumber = 1; // the number of the first output of a numbered series
    std::string output;
    int plays = 0; // how many times an animation plays, 0 for ever (--loop)
    // Pixels of the film's see-through entry stay see-through (--transparent).
    bool transparent = false;
};

// What every exporter does: Begin before anything is drawn, Finish to
// complete every output (nothing is final before it). An exporter of this
// kind alone takes no frames: the soundtrack (WAV).
class Exporter {
  public:
    virtual ~Exporter() = default;
    virtual void Begin(ExportJob &job) = 0;
    virtual void Finish() = 0;
    // Whether the output can show see-through pixels (--transparent).
    virtual bool KeepsSeeThrough() const { return false; }
};

// One output that takes the frames of the range in order, on one thread (an
// animation, a video): Frame draws frame `frame` with `renderer` at `scale`
// and adds it.
class StreamExporter : public Exporter {
  public:
    virtual void Frame(FrameRenderer &renderer, int32_t frame, int scale) = 0;
};

// A frame of a picture series on its way through an export: the frame,
// the how-manieth of the range it is (from 0), and what the exporter keeps.
struct FrameWork {
    virtual ~FrameWork() = default;
    int32_t frame = 0;
    int32_t index = 0;
    int scale = 1;
};

// Each frame an output of its own (a picture series). Its frames can go
// through an export on several threads, in four steps: drawn and looked at
// by a thread with a renderer of its own (DrawFrame), then in frame order
// what the series shares (OrderFrame), then encoded by the same thread
// while its renderer still holds the frame (EncodeFrame), and committed in
// frame order (CommitFrame). One thread takes a frame through the four in
// turn, so one thread and many write the same bytes. DrawFrame and
// EncodeFrame run on several threads at once; the other two on one at a time.
class SeriesExporter : public Exporter {
  public:
    virtual std::unique_ptr<FrameWork> DrawFrame(FrameRenderer &renderer, int32_t frame, int32_t index,
                                                 int scale) const = 0;
    virtual void OrderFrame(FrameWork &work) = 0;
    virtual void EncodeFrame(FrameWork &work, const FrameRenderer &renderer) const = 0;
    virtual void CommitFrame(FrameWork &work) = 0;
};

struct ExporterKind {
    const char *name;
    const char *outputs; // how output names look, for --help
    bool (*accepts)(std::string_view output);
    std::unique_ptr<Exporter> (*make)();
};

std::span<const ExporterKind> ExporterKinds();

// The exporter for an output name, or InputError listing what is known.
std::unique_ptr<Exporter> ExporterFor(std::string_view output);

bool EndsWith(std::string_view text, std::string_view end);

std::unique_ptr<Exporter> MakePngExporter();
std::unique_ptr<Exporter> MakeGifExporter();
std::unique_ptr<Exporter> MakeWavExporter();
std::unique_ptr<Exporter> MakeVideoExporter();

// Sound `index` of the film's sound table, whole, at its own rate, as a
// 16-bit WAV file: the samples the library decodes, unmixed.
void ExportSound(const std::string &filmPath, int index, const std::string &output);

// "frame%04d.png" style patterns: exactly one %d conversion, with an optional
// 0 flag and width. The text of the pattern for number n, or InputError.
std::string ExpandPattern(std::string_view pattern, long number);
bool IsPattern(std::string_view text);

// The output name for the film at `filmPath`: each %n becomes the film's
// name (its file name without the extension); %% stays for the pattern.
std::string ExpandFilmName(std::string_view output, const std::string &filmPath);
bool NamesFilm(std::string_view output); // holds a %n

} // namespace vornfilm::cli
