// vornfilm thumbnail FILM OUT.png [--size N]: frame 0, for file managers.
#include <memory>

#include "formats/png_file.hpp"
#include "host/host_rules.hpp"
#include "host/limits.hpp"
#include "render/frame_renderer.hpp"
#include "render/image_fit.hpp"
#include "render/loaded_film.hpp"
#include "system/output_file.hpp"
#include "verbs/verbs.hpp"

namespace vornfilm::cli {

// Registers the options of the thumbnail verb and returns an action that renders frame 0, fits it
// within the requested size and writes it as a PNG. The film is loaded and its size checked before
// the output is opened, so a film refused at either step never gets that far.
VerbAction DefineThumbnail(CLI::App &command) {
    struct Options {
        std::string film, output;
        int size = 256;
    };
    auto options = std::make_shared<Options>();
    command.add_option("FILM", options->film, "The film file")->required();
    command.add_option("OUT", options->output, "The PNG picture to write")->required();
    command.add_option("-s,--size", options->size, "Longest side in pixels; smaller films keep their size")
        ->check(CLI::Range(1, int(host::kLargestShownSide)))
        ->capture_default_str();
    AddReplaceOptions(command);
    // File managers make thumbnails of whatever files they list.
    AddLimitOptions(command, true, false);
    command.footer("Frame 0 at display size, scaled down by area to fit --size x --size. The\n"
                   "desktop's thumbnailer runs `vornfilm thumbnail -y %i %o --size %s`.");
    return [options] {
        NamingFileOnOutOfMemory(options->film, [&] {
            // Noted before the OutputFile is made, so that the film is known as an input by the
            // time the output is checked.
            NoteInput(options->film);
            LoadedFilm film(options->film);
            // Has to precede the rendering, which is the work the pixel limit is there to bound.
            CheckPicturePixels(film.Path(), uint64_t(film.DisplayWidth()), uint64_t(film.DisplayHeight()));
            FrameRenderer renderer(film);
            OutputFile file(options->output);
            // The picture goes to the temporary path, and takes its final name only with the
            // Commit below.
            WritePng(file.TempPath(), FitWithin(renderer.Render(0), options->size), file.FinalPath());
            file.Commit();
        });
    };
}

} // namespace vornfilm::cli
