// vornfilm export FILM... -o OUT [--sound N] [--frames A-B] [--scale N] [--start-number N] [--loop N]
// [--transparent] [-j N] [-y|-n]
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <system_error>

#include <vornfilm/see_through.hpp>

#include "export/export_pipeline.hpp"
#include "export/exporters.hpp"
#include "host/limits.hpp"
#include "host/media_error.hpp"
#include "render/frame_renderer.hpp"
#include "system/file_path.hpp"
#include "system/malloc_tuning.hpp"
#include "system/output_file.hpp"
#include "system/progress.hpp"
#include "verbs/verbs.hpp"

namespace vornfilm::cli {
namespace {

// sound stays -1 unless --sound is given, which accepts 0 and up, so a negative value means that
// the film's frames are wanted.
struct Options {
    std::vector<std::string> films;
    std::string output, frames;
    int scale = 1;
    int startNumber = 1;
    int plays = 0;
    int threads = DefaultExportThreads();
    int sound = -1;
    bool transparent = false;
};

// Exports one film to one output name. The checks stand between loading and Begin, since some of
// them need the loaded film, and a refusal there comes before the exporter has started.
void ExportFilm(const Options &options, const std::string &path, const std::string &output) {
    std::unique_ptr<Exporter> exporter = ExporterFor(output);
    // These two casts choose how the export is driven: a series or a stream is handed frames
    // between Begin and Finish, while for an exporter that is neither only Begin and Finish are
    // called.
    auto *const stream = dynamic_cast<StreamExporter *>(exporter.get());
    auto *const series = dynamic_cast<SeriesExporter *>(exporter.get());
    // Held by pointer because the film must outlive the block below, while prefault ends with it.
    std::unique_ptr<LoadedFilm> loaded;
    {
        // Threads that draw the pictures wait for the film to load.
        std::error_code error;
        const uint64_t size = std::filesystem::file_size(FilePath(path), error);
        const HeapPrefault prefault(error ? 0 : size, stream || series ? options.threads : 1);
        loaded = std::make_unique<LoadedFilm>(path);
    }
    LoadedFilm &film = *loaded;
    ExportJob job{film,          ParseFrameRange(options.frames, film.FrameCount()),
                  options.scale, options.startNumber,
                  output,        options.plays};
    job.transparent = options.transparent;
    if (options.transparent && !exporter->KeepsSeeThrough())
        throw InputError("--transparent is for GIF and PNG outputs; " + output +
                         " cannot show see-through pixels");
    if (options.transparent && SeeThroughIndex(film.Record()) < 0)
        throw InputError("--transparent needs a palette: " + path + " is a " +
                         std::to_string(film.Record().bitsPerPixel) +
                         "-bit film, whose pixels are colours with no entry kept for see-through ones");
    const int count = job.frames.last - job.frames.first + 1;
    if (stream || series)
        CheckPicturePixels(film.Path(), uint64_t(film.DisplayWidth()) * uint64_t(job.scale),
                           uint64_t(film.DisplayHeight()) * uint64_t(job.scale));
    exporter->Begin(job);
    if (stream || series) {
        // The bar's closing newline is written when this block ends, ahead of Finish and the
        // summary.
        Progress progress("exporting", count);
        if (series)
            ExportFrames(job, *series, options.threads, progress);
        else
            ExportFrames(job, *stream, progress);
    }
    exporter->Finish();
    std::printf("%s: %d frame%s (%d-%d) to %s\n", path.c_str(), count, count == 1 ? "" : "s",
                job.frames.first, job.frames.last, output.c_str());
    std::fflush(stdout);
}

// The folders of an output, where the film's name makes part of its path:
// made for the film, and taken back, when they are left empty, if its export
// does not finish (a failure, Ctrl-C).
class MadeFolders {
  public:
    // Lists the missing folders from the deepest up, then makes them all. For out/a/b where only
    // out exists, made_ holds out/a/b and out/a, the ones the destructor may take back; the walk
    // stops at the first folder that exists, so out is not listed.
    explicit MadeFolders(const std::string &output) {
        const std::filesystem::path folder = FilePath(output).parent_path();
        std::error_code error;
        for (std::filesystem::path at = folder; !at.empty() && !std::filesystem::exists(at, error);
             at = at.parent_path())
            made_.push_back(at); // deepest first
        if (made_.empty()) return;
        // create_directories also returns false when the folder is there already, as when another
        // process made it meanwhile, so only false with an error set is a failure.
        if (!std::filesystem::create_directories(folder, error) && error)
            throw InputError("cannot make the folder for " + output + ": " + error.message());
    }
    // Goes deepest first, so a parent can be empty by the time its turn comes. The error_code
    // overload keeps a folder that cannot be removed from throwing out of a destructor.
    ~MadeFolders() {
        std::error_code ignored;
        if (!kept_)
            for (const std::filesystem::path &folder : made_)
                std::filesystem::remove(folder, ignored); // only an empty one goes
    }
    // A copy would take the same folders back a second time, even after the original was told to
    // keep them.
    MadeFolders(const MadeFolders &) = delete;
    MadeFolders &operator=(const MadeFolders &) = delete;
    void Keep() { kept_ = true; }

  private:
    std::vector<std::filesystem::path> made_;
    bool kept_ = false;
};

// One film's export, in folders made for it where its name is in them.
void ExportInFolders(const Options &options, const std::string &film, const std::string &output, bool named) {
    // The folders must exist before ExportFilm writes into them. If it throws, Keep is skipped and
    // the destructor takes back the empty ones.
    std::optional<MadeFolders> folders;
    if (named) folders.emplace(output);
    NamingFileOnOutOfMemory(film, [&] { ExportFilm(options, film, output); });
    if (folders) folders->Keep();
}

} // namespace

// Declares the options and returns the action, which handles a sound export, a single film or a
// batch. The action shares ownership of the options, which the parser fills after this function
// returns.
VerbAction DefineExport(CLI::App &command) {
    auto options = std::make_shared<Options>();
    command.add_option("FILM", options->films, "The film files")->required();
    command
        .add_option("-o,--output", options->output,
                    "What to write; its name says what it is (see below), %n in it the film's name")
        ->required();
    command
        .add_option("--sound", options->sound,
                    "Write sound N of the film's sound table alone, whole, at its own rate, to -o NAME.wav")
        ->check(CLI::Range(0, 65535));
    command.add_option("--frames", options->frames, "Frames A-B, A- or A, counted from 0 (default: all)");
    command
        .add_option("--scale", options->scale, "Draw each display pixel N x N (nearest neighbour; default 1)")
        ->check(CLI::Range(1, 16));
    command
        .add_option("--start-number", options->startNumber,
                    "Number of the first picture of a series (default 1)")
        ->check(CLI::Range(0, 1 << 30));
    command
        .add_option("-j,--jobs", options->threads,
                    "Threads that draw and encode the pictures of a series (default: one for each processor "
                    "this process may run on, here " +
                        std::to_string(DefaultExportThreads()) + ")")
        ->check(CLI::Range(1, 1024));
    AddLimitOptions(command, true, true);
    std::string footer = "Outputs:\n";
    for (const ExporterKind &kind : ExporterKinds())
        footer += std::string("  ") + kind.outputs + "\n";
    footer += "Frames are drawn at the film's display size (doubled pixels doubled), times --scale.\n"
              "Several films need %n in the output: vornfilm export a.film b.film -o out/%n/frame%04d.png";
    command.add_option("--loop", options->plays, "How many times a GIF plays: 0 for ever (default), 1 once")
        ->check(CLI::Range(0, 65536));
    command.add_flag("--transparent", options->transparent,
                     "Pixels of the film's see-through palette entry stay see-through in a GIF or PNG "
                     "(default: drawn in the entry's colour)");
    AddReplaceOptions(command);
    command.footer(footer);
    return [options] {
        if (options->sound >= 0) {
            if (options->films.size() != 1) throw InputError("--sound takes one film");
            if (!options->frames.empty())
                throw InputError("--sound writes a whole sound: leave out --frames");
            NoteInput(options->films[0]);
            ExportSound(options->films[0], options->sound, options->output);
            return;
        }
        const bool named = NamesFilm(options->output);
        const std::u8string parent = FilePath(options->output).parent_path().u8string();
        // out/%n/frame%04d.png sets both flags, out/%n.gif only named. Folders are made just when
        // the film's name is in the folder part, so a missing plain folder is not created here.
        const bool namedFolder = NamesFilm(std::string(parent.begin(), parent.end()));
        if (options->films.size() > 1 && !named)
            throw InputError(
                "several films need %n (the film's name) in the output, as in out/%n/frame%04d.png");
        // Every output name first: two films must not write the same files.
        std::vector<std::string> outputs;
        // Maps each output name to the film that claimed it, so the error can name both films. The
        // whole list is built before any export, so a clash leaves nothing written.
        std::map<std::string, std::string> filmFor;
        for (const std::string &film : options->films) {
            // All films are noted before the first export; otherwise one film's output could
            // replace a later film of the batch that has yet to be read.
            NoteInput(film);
            outputs.push_back(named ? ExpandFilmName(options->output, film) : options->output);
            const auto [at, added] = filmFor.emplace(outputs.back(), film);
            if (!added)
                throw InputError(film + " and " + at->second + " would both be written to " + outputs.back() +
                                 "; their names are the same");
        }
        // A lone film's error goes up unchanged, without the count of failures a batch ends with.
        if (options->films.size() == 1) {
            ExportInFolders(*options, options->films[0], outputs[0], namedFolder);
            return;
        }
        // A batch goes on past a film that fails, and says so at the end.
        size_t failed = 0;
        for (size_t i = 0; i < options->films.size(); ++i) {
            // Only InputError is caught, so an exception of another kind ends the batch at once.
            try {
                ExportInFolders(*options, options->films[i], outputs[i], namedFolder);
            } catch (const InputError &e) {
                std::fflush(stdout);
                std::fprintf(stderr, "vornfilm: %s\n", e.what());
                ++failed;
            }
        }
        // Thrown only after the last film: with 2 failures among 5, the run ends with "2 of 5
        // films could not be exported" although the other 3 were written.
        if (failed != 0)
            throw InputError(std::to_string(failed) + " of " + std::to_string(options->films.size()) +
                             " films could not be exported");
    };
}

} // namespace vornfilm::cli
