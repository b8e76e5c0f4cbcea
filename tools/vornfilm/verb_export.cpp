// vornfilm export FILM -o OUT [--frames A-B] [--scale N] [--start-number N] [--loop N] [-y|-n]
#include <cstdio>
#include <memory>

#include "exporters.hpp"
#include "frame_renderer.hpp"
#include "limits.hpp"
#include "output_file.hpp"
#include "progress.hpp"
#include "verbs.hpp"

namespace vornfilm::cli {

// Binds the options to a shared block that the returned action also holds: the parser writes into
// it after this function has returned, and the action reads it later still, so a plain local would
// be gone by then.
VerbAction DefineExport(CLI::App &command) {
    struct Options {
        std::string film, output, frames;
        int scale = 1;
        int startNumber = 1;
        int plays = 0;
    };
    auto options = std::make_shared<Options>();
    command.add_option("FILM", options->film, "The film file")->required();
    command.add_option("-o,--output", options->output, "What to write; its name says what it is (see below)")
        ->required();
    command.add_option("--frames", options->frames, "Frames A-B, A- or A, counted from 0 (default: all)");
    command.add_option("--scale", options->scale, "Draw each display pixel N x N (nearest neighbour)")
        ->check(CLI::Range(1, 16));
    command.add_option("--start-number", options->startNumber, "Number of the first picture of a series")
        ->check(CLI::Range(0, 1 << 30));
    AddLimitOptions(command, true, true);
    std::string footer = "Outputs:\n";
    for (const ExporterKind &kind : ExporterKinds())
        footer += std::string("  ") + kind.outputs + "\n";
    footer += "Frames are drawn at the film's display size (doubled pixels doubled), times --scale.";
    command.add_option("--loop", options->plays, "How many times a GIF plays: 0 for ever (default), 1 once")
        ->check(CLI::Range(0, 65536));
    AddReplaceOptions(command);
    command.footer(footer);
    return [options] {
        std::unique_ptr<Exporter> exporter = ExporterFor(options->output);
        // Noted before the exporter begins, so that CheckOutputPath can refuse an output that is
        // the film itself, even under another name or through a link.
        NoteInput(options->film);
        LoadedFilm film(options->film);
        ExportJob job{film,
                      ParseFrameRange(options->frames, film.FrameCount()),
                      options->scale,
                      options->startNumber,
                      options->output,
                      options->plays};
        // Both ends belong to the range: frames 10 to 19 make 10.
        const int count = job.frames.last - job.frames.first + 1;
        // Checked before Begin, so an oversized picture is caught before the exporter starts. Each
        // factor is widened to 64 bits first, since a product taken in int could overflow.
        if (exporter->WantsFrames())
            CheckPicturePixels(film.Path(), uint64_t(film.DisplayWidth()) * uint64_t(job.scale),
                               uint64_t(film.DisplayHeight()) * uint64_t(job.scale));
        exporter->Begin(job);
        // The progress bar lives in this block, so its closing newline is out before Finish and
        // the summary line.
        if (exporter->WantsFrames()) {
            FrameRenderer renderer(film);
            Progress progress("exporting", count);
            for (int32_t f = job.frames.first; f <= job.frames.last; ++f) {
                exporter->FrameFrom(renderer, f, job.scale);
                // Throws after Ctrl-C, which skips Finish and the summary below.
                progress.Step();
            }
        }
        exporter->Finish();
        std::printf("%s: %d frame%s (%d-%d) to %s\n", options->film.c_str(), count, count == 1 ? "" : "s",
                    job.frames.first, job.frames.last, options->output.c_str());
    };
}

} // namespace vornfilm::cli
