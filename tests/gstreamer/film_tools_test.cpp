// The plugin through GStreamer's own programs, as a desktop user meets it.
#include <gtest/gtest.h>

#include "png_file.hpp"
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

} // namespace
} // namespace vornfilm::test
