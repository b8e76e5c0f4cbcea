// The plugin through GStreamer's own programs, as a desktop user meets it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "formats/png_file.hpp"
#include "support/film_parts.hpp"
#include "support/sample_films.hpp"

namespace vornfilm::test {
namespace {

class FilmTools : public FilmFixture {};

const SampleFilm film = {"tools", 8, 16, 10, 2, 0, 125, 6, true};

TEST_F(FilmTools, DiscovererReportsDurationRateSizeAndSound) {
    const std::string path = WriteFilm(film);
    const RunResult r = RunCommand({"gst-discoverer-1.0", "-v", path});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    for (const char *line :
         {"Duration: 0:00:00.750000000", "Frame rate: 8/1", "Width: 32", "Height: 10", "Sample rate: 44100",
          "Channels: 2", "Seekable: yes", "container format: vornfilm film"})
        EXPECT_NE(r.out.find(line), std::string::npos) << line << " in\n" << r.out;
}

TEST_F(FilmTools, LaunchWritesTheFramesAsPictures) {
    const std::string path = WriteFilm(film);
    const std::vector<Image> want = ExportFrames(path);
    const RunResult r =
        RunCommand({"gst-launch-1.0", "-q", "filesrc", "location=" + path, "!", "decodebin", "!",
                    "videoconvert", "!", "pngenc", "!", "multifilesink", "location=" + Path("gst%04d.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    for (size_t i = 0; i < want.size(); ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "gst%04zu.png", i);
        EXPECT_TRUE(SamePicture(want[i], cli::ReadPng(Path(name)))) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(Path("gst0006.png"))) << "one picture a frame";
}

// gst-play-1.0 plays the film in real time to its end: once with fake
// sinks, once in an X window on a virtual display (sound to a fake sink,
// since a test machine has no sound card).
TEST_F(FilmTools, PlayPlaysTheFilmToItsEnd) {
    const std::string path = WriteFilm(film);
    const std::vector<std::vector<std::string>> players = {
        {"gst-play-1.0", "--videosink=fakesink sync=true"},
        {"xvfb-run", "-a", "gst-play-1.0", "--videosink=ximagesink"},
    };
    for (std::vector<std::string> command : players) {
        command.insert(command.end(), {"--no-interactive", "-q", "--audiosink=fakesink sync=true", path});
        const RunResult r = RunCommand(command);
        EXPECT_EQ(r.status, 0) << command[0] << ": " << r.out << r.err;
        for (const char *bad : {"rror", "WARNING", "Failed"}) {
            EXPECT_EQ(r.out.find(bad), std::string::npos) << command[0] << ": " << r.out;
            EXPECT_EQ(r.err.find(bad), std::string::npos) << command[0] << ": " << r.err;
        }
    }
}

// A film the element refuses ends playbin with the element's error every
// time. Refused from the streaming thread, the error once fell in about 1 run
// of 100 in the window where decodebin drops the errors of an element it is
// trying, and gst-play waited in PREROLLING for ever; many runs side by side
// make that window likely to be hit.
TEST_F(FilmTools, PlayEndsWithTheErrorOnEveryRefusedFilm) {
    const std::vector<std::pair<std::string, std::function<void(filmtest::FilmParts &)>>> refused = {
        {"frame size 0 x 0 cannot be shown",
         [](filmtest::FilmParts &p) { p.sourceWidth = p.sourceHeight = 0; }},
        {"frame size -6 x 5 cannot be shown",
         [](filmtest::FilmParts &p) {
             p.sourceWidth = -6;
             p.sourceHeight = 5;
         }},
    };
    constexpr int runs = 200;
    for (const auto &[reason, damage] : refused) {
        filmtest::FilmParts parts = filmtest::EightBitFilm();
        damage(parts);
        const std::vector<uint8_t> bytes = filmtest::Assemble(parts);
        const std::string path = Path("refused.film");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
        // One line a run: "ended" when the player stopped on the reason, else
        // what it did instead.
        const std::string script =
            "seq " + std::to_string(runs) +
            " | xargs -P 12 -I{} sh -c 'out=$(timeout 20 gst-play-1.0 --no-interactive --videosink=fakesink "
            "--audiosink=fakesink \"$0\" 2>&1); status=$?; "
            "if [ $status -eq 124 ]; then echo hung; elif printf %s \"$out\" | grep -qF \"$1\"; then echo "
            "ended; "
            "else echo \"other $status\"; fi' '" +
            path + "' '" + reason + "'";
        const RunResult r = RunCommand({"sh", "-c", script});
        ASSERT_EQ(r.status, 0) << r.err;
        std::istringstream lines(r.out);
        std::map<std::string, int> outcomes;
        for (std::string line; std::getline(lines, line);)
            ++outcomes[line];
        EXPECT_EQ(outcomes["ended"], runs)
            << reason << ": " << outcomes["hung"] << " runs hung, "
            << runs - outcomes["ended"] - outcomes["hung"] << " ended otherwise";
    }
}

} // namespace
} // namespace vornfilm::test
