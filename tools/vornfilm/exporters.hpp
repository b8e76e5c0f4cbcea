// Exporters: one small object for each kind of output, chosen by the output
// name. The export verb hands each one the frames in order.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "frame_range.hpp"
#include "frame_renderer.hpp"
#include "image.hpp"
#include "loaded_film.hpp"

namespace vornfilm::cli {

struct ExportJob {
    LoadedFilm &film;
    FrameRange frames;
    int scale = 1;
    int startNumber = 1; // the number of the first output of a numbered series
    std::string output;
    int plays = 0; // how many times an animation plays, 0 for ever (--loop)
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

// "frame%04d.png" style patterns: exactly one %d conversion, with an optional
// 0 flag and width. The text of the pattern for number n, or InputError.
std::string ExpandPattern(std::string_view pattern, long number);
bool IsPattern(std::string_view text);

} // namespace vornfilm::cli
