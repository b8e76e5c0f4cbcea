// The module in cvlc, headless, as a user runs it: pictures through the
// stream output as raw RGBA frames, sound through the file audio output
// while playing, both next to what `vornfilm export` makes of the same films.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "support/sample_films.hpp"

namespace vornfilm::test {
namespace {

constexpr SampleFilm films[] = {
    {"mono", 1, 21, 9, 0, 0, 125, 7, true},
    {"nibbles_wide", 4, 13, 10, 2, 0, 83, 6, true},
    {"indexed_tall", 8, 16, 7, 0, 2, 100, 8, true},
    {"hicolour", 16, 11, 6, 0, 0, 40, 9, true},
    {"truecolour_doubled", 32, 9, 5, 2, 2, 75, 6, true},
    {"silent", 8, 8, 8, 0, 0, 250, 3, false},
};

class Cvlc : public FilmFixture {
  protected:
    void SetUp() override {
        FilmFixture::SetUp();
        // VLC refuses to run as root, so there it runs as nobody, who writes
        // its outputs (and VLC its settings) into the scratch folder, and
        // takes the module and the library from there: the build folder may
        // be out of nobody's reach.
        if (geteuid() == 0) {
            ASSERT_EQ(chmod(dir_.c_str(), 0777), 0);
            namespace fs = std::filesystem;
            fs::create_directories(dir_ / "plugins");
            fs::create_directories(dir_ / "lib");
            fs::copy_file(VORNFILM_VLC_MODULE, dir_ / "plugins" / fs::path(VORNFILM_VLC_MODULE).filename());
            for (const std::string library : {VORNFILM_LIBRARY, VORNFILM_PLATFORM_LIBRARY})
                if (!library.empty()) fs::copy_file(library, dir_ / "lib" / fs::path(library).filename());
            moduleDir_ = (dir_ / "plugins").string();
            libraryDir_ = (dir_ / "lib").string();
        }
    }

    RunResult RunVlc(const std::vector<std::string> &args) {
        std::vector<std::string> argv;
        std::vector<std::string> env = {"HOME=" + dir_.string(), "VLC_PLUGIN_PATH=" + moduleDir_};
        if (geteuid() == 0) {
            argv = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
            env.push_back("LD_LIBRARY_PATH=" + libraryDir_);
        }
        argv.insert(argv.end(), {"cvlc", "-I", "dummy", "--no-plugins-cache", "-v"});
        argv.insert(argv.end(), args.begin(), args.end());
        argv.push_back("vlc://quit");
        return RunCommand(argv, env);
    }

    std::string moduleDir_ = std::filesystem::path(VORNFILM_VLC_MODULE).parent_path().string();
    std::string libraryDir_;

    // How the stream output writes the module's pictures: as they come
    // (blue, green, red, spare) or converted by VLC to RGBA through what the
    // module says they hold. VLC's converter takes only even sizes.
    enum class Output { AsTheyCome, ConvertedToRgba };

    // The pictures written, one after another.
    std::vector<Image> StreamedFrames(const std::string &film, int width, int height, Output output,
                                      const std::vector<std::string> &options = {}) {
        const std::string raw = film + ".raw";
        std::filesystem::remove(raw);
        std::vector<std::string> args = options;
        args.insert(args.end(),
                    {film, "--no-sout-audio",
                     output == Output::AsTheyCome
                         ? "--sout=#es{access-video=file,mux-video=raw,dst-video=" + raw + "}"
                         : "--sout=#transcode{vcodec=RGBA}:std{access=file,mux=raw,dst=" + raw + "}"});
        const RunResult r = RunVlc(args);
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<Image> frames;
        if (!std::filesystem::exists(raw)) return frames;
        std::ifstream in(raw, std::ios::binary);
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        const size_t frameBytes = size_t(width) * size_t(height) * 4;
        EXPECT_EQ(bytes.size() % frameBytes, 0u) << "whole frames of " << width << " x " << height;
        for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
            Image image(width, height);
            std::copy_n(bytes.begin() + ptrdiff_t(at), frameBytes, image.rgba.begin());
            if (output == Output::AsTheyCome)
                for (size_t p = 0; p < frameBytes; p += 4) {
                    std::swap(image.rgba[p], image.rgba[p + 2]);
                    image.rgba[p + 3] = 255;
                }
            frames.push_back(std::move(image));
        }
        return frames;
    }
};

int DisplayWidth(const SampleFilm &film) {
    return film.width << (film.xShift >= 2);
}
int DisplayHeight(const SampleFilm &film) {
    return film.height << (film.yShift >= 2);
}

TEST_F(Cvlc, EveryDepthStreamsTheProgramsFrames) {
    for (const SampleFilm &film : films) {
        SCOPED_TRACE(film.name);
        const std::string path = WriteFilm(film);
        const std::vector<Image> want = ExportFrames(path);
        ASSERT_EQ(want.size(), size_t(film.frames));
        const int width = DisplayWidth(film), height = DisplayHeight(film);
        std::vector<Output> outputs = {Output::AsTheyCome};
        if (width % 2 == 0 && height % 2 == 0) outputs.push_back(Output::ConvertedToRgba);
        for (Output output : outputs) {
            SCOPED_TRACE(output == Output::AsTheyCome ? "as they come" : "converted by VLC");
            const std::vector<Image> got = StreamedFrames(path, width, height, output);
            ASSERT_EQ(got.size(), want.size());
            for (size_t i = 0; i < want.size(); ++i)
                EXPECT_TRUE(SamePicture(want[i], got[i])) << "frame " << i;
        }
    }
}

// Played in real time, so only short films.
TEST_F(Cvlc, PlayingGivesTheProgramsSoundtrack) {
    for (const SampleFilm &film : {films[1], films[4]}) {
        SCOPED_TRACE(film.name);
        const std::string path = WriteFilm(film);
        const std::string heard = path + "-heard.wav";
        const RunResult r = RunVlc({path, "--vout=dummy", "--aout=afile", "--audiofile-file=" + heard,
                                    "--audiofile-format=s16", "--audiofile-channels=2"});
        ASSERT_EQ(r.status, 0) << r.err;
        const Audio want = ExportSound(path);
        const Audio got = cli::ReadWav(heard);
        EXPECT_EQ(got.rate, want.rate);
        EXPECT_EQ(got.channels, want.channels);
        ASSERT_EQ(got.samples.size(), want.samples.size());
        EXPECT_TRUE(got.samples == want.samples);
        EXPECT_NE(std::count(got.samples.begin(), got.samples.end(), 0), ptrdiff_t(got.samples.size()))
            << "the soundtrack is heard";
    }
}

TEST_F(Cvlc, OnlyFilmsWithASoundtrackHaveASoundTrack) {
    for (const SampleFilm &film : {films[5], films[2]}) {
        SCOPED_TRACE(film.name);
        const std::string path = WriteFilm(film);
        const RunResult r = RunVlc({"-vv", path,
                                    "--sout=#es{access=file,mux-video=raw,dst-video=" + path +
                                        ".raw,mux-audio=wav,dst-audio=" + path + ".wav}"});
        ASSERT_EQ(r.status, 0) << r.err;
        // Each track the module declares gets a packetizer of its own.
        size_t streams = 0;
        for (size_t at = 0; (at = r.err.find("using packetizer module", at)) != std::string::npos; ++at)
            ++streams;
        EXPECT_EQ(streams, film.soundtrack ? 2u : 1u) << r.err;
        EXPECT_TRUE(std::filesystem::exists(path + ".raw"));
        EXPECT_EQ(std::filesystem::exists(path + ".wav"), film.soundtrack);
    }
}

// Start times that a float holds exactly, as VLC reads --start-time. VLC
// reads the film's first frame before it seeks, and now and then that frame
// reaches the stream output ahead of the seek; at most that one frame.
TEST_F(Cvlc, StartTimesLandOnTheFrameOnShow) {
    const SampleFilm film = {"seeking", 8, 12, 6, 0, 0, 125, 12, true};
    const std::string path = WriteFilm(film);
    const std::vector<Image> want = ExportFrames(path);
    struct Case {
        const char *start;
        size_t frame; // the first frame after the seek; 12: none
    };
    const Case cases[] = {
        {"0.625", 5},  // frame 5's start
        {"0.6875", 5}, // inside frame 5
        {"1.4375", 11},
        {"1.5", 12}, // the end
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.start);
        std::vector<Image> got = StreamedFrames(path, film.width, film.height, Output::AsTheyCome,
                                                {"--file-caching=0", "--start-time", c.start});
        if (got.size() == want.size() - c.frame + 1 && SamePicture(want[0], got[0])) got.erase(got.begin());
        ASSERT_EQ(got.size(), want.size() - c.frame);
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_TRUE(SamePicture(want[c.frame + i], got[i])) << "frame " << c.frame + i;
    }
}

TEST_F(Cvlc, PixelLimitWarnsThenRefuses) {
    const SampleFilm film = {"large", 8, 16, 14, 0, 0, 125, 2, false}; // 224 pixels
    const std::string path = WriteFilm(film);
    struct Case {
        const char *limit;
        size_t frames;
        const char *message; // in VLC's messages; null: none about the limit
    };
    const Case cases[] = {
        {"0", 2, nullptr},
        {"224", 2, nullptr},
        {"112", 2, "frames of 16 x 14 pixels are over the limit of 112 (--vornfilm-max-pixels)"},
        {"111", 0,
         "frames of 16 x 14 = 224 pixels are over twice the limit of 111; raise it with "
         "--vornfilm-max-pixels (0 for none)"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.limit);
        std::filesystem::remove(path + ".rgb");
        const std::string raw = path + ".rgb";
        const RunResult r = RunVlc({path, std::string("--vornfilm-max-pixels=") + c.limit, "--no-sout-audio",
                                    "--sout=#es{access-video=file,mux-video=raw,dst-video=" + raw + "}"});
        EXPECT_EQ(r.status, 0) << r.err;
        const size_t bytes = std::filesystem::exists(raw) ? std::filesystem::file_size(raw) : 0;
        EXPECT_EQ(bytes, c.frames * 16 * 14 * 4);
        if (c.message)
            EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        else
            EXPECT_EQ(r.err.find("limit"), std::string::npos) << r.err;
    }
}

// A film whose frames lie past the first 64 KiB, behind a chunk of another
// writer's, and a sound file that VLC's own demuxer must still get.
TEST_F(Cvlc, FilmsFarIntoTheFileAreFoundAndOtherFilesLeftAlone) {
    FilmDescription description;
    description.width = 6, description.height = 4, description.bitsPerPixel = 8;
    description.rate = FrameRate{true, RateForm::Hundredths, 10, 1};
    for (int i = 0; i < 256; ++i)
        description.palette.push_back(uint32_t(i) << 24 | uint32_t(255 - i) << 8);
    description.extraChunks.push_back({"NOTE", std::vector<uint8_t>(100 * 1024, 'x')});
    std::vector<FramePixels> frames;
    for (int f = 0; f < 3; ++f) {
        FramePixels pixels(24);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint8_t(i * 7 + size_t(f) * 40);
        frames.push_back(pixels);
    }
    const std::vector<uint8_t> bytes = vornfilm::WriteFilm(description, frames);
    const std::string path = Path("far.film");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    const std::vector<Image> want = ExportFrames(path);
    const std::vector<Image> got = StreamedFrames(path, 6, 4, Output::AsTheyCome);
    ASSERT_EQ(got.size(), 3u);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(SamePicture(want[i], got[i])) << "frame " << i;

    const std::string other = WriteFilm(films[1]);
    ExportSound(other);
    const std::string copy = Path("copy.wav");
    const RunResult r =
        RunVlc({"-vv", other + ".wav", "--sout=#es{access-audio=file,mux-audio=wav,dst-audio=" + copy + "}"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("using demux module \"wav\""), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("using demux module \"vornfilm\""), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(copy));
}

} // namespace
} // namespace vornfilm::test
