// Exporters: one small object for each kind of output, chosen by the output
// name. The export verb hands each one the frames in order.
#pragma once

#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "frame_range.hpp"
#include "frame_renderer.hpp"
#include "image.hpp"
#include "loaded_film.hpp"
#include "output_file.hpp"

namespace vornfilm::cli {

struct ExportJob {
    LoadedFilm &film;
    FrameRange frames;
    int scale = 1;
    int startNumber = 1; // the number of the first output of a numbered series
    std::string output;
    int plays = 0; // how many times an animation plays, 0 for ever (--loop)
};

// A frame of a picture series on its way through an export: the frame,
// the how-manieth of the range it is (from 0), and what the exporter keeps.
struct FrameWork {
    virtual ~FrameWork() = default;
    int32_t frame = 0;
    int32_t index = 0;
    int scale = 1;
};

class Exporter {
  public:
    virtual ~Exporter() = default;
    virtual bool WantsFrames() const { return true; }
    virtual void Begin(ExportJob &job) = 0;
    virtual void Frame(const Image &frame) = 0; // each frame of the range, in order, drawn and scaled
    // Frame `frame` to draw with `renderer`; an exporter that can take the
    // picture row by row draws it itself, without a scaled copy.
    virtual void FrameFrom(FrameRenderer &renderer, int32_t frame, int scale) {
        Frame(renderer.Render(frame, scale));
    }
    virtual void Finish() = 0; // completes every output; nothing is final before it

    // Whether each frame is an output of its own (a picture series). Its
    // frames can then go through an export on several threads, in four
    // steps: drawn and looked at by a thread with a renderer of its own
    // (DrawFrame), then in frame order what the series shares (OrderFrame),
    // then encoded by the same thread while its renderer still holds the
    // frame (EncodeFrame), and committed in frame order (CommitFrame).
    // FrameFrom takes a frame through the four in turn, so one thread and
    // many write the same bytes. DrawFrame and EncodeFrame run on several
    // threads at once; the other two on one at a time.
    virtual bool FramesStandAlone() const { return false; }
    virtual std::unique_ptr<FrameWork> DrawFrame(FrameRenderer &, int32_t, int32_t, int) const {
        throw std::logic_error("this exporter's frames are not outputs of their own");
    }
    virtual void OrderFrame(FrameWork &) {}
    virtual void EncodeFrame(FrameWork &, const FrameRenderer &) const {
        throw std::logic_error("this exporter's frames are not outputs of their own");
    }
    virtual void CommitFrame(FrameWork &) {}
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
