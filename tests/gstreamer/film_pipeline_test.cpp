// The plugin in pipelines: films of every depth decoded through decodebin
// give the frames and soundtrack that `vornfilm export` gives, at the film's
// times; seeks land where they are asked to.
#include <algorithm>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "formats/png_file.hpp"
#include "pipeline.hpp"
#include "support/sample_films.hpp"

namespace vornfilm::test {
namespace {

// Plays small generated films through GStreamer pipelines and compares what the appsinks receive
// with what the export gives for the same file. A test writes a film, takes the expected pictures
// and samples from ExportFrames and ExportSound, builds a launch description and drains the
// pipeline into memory; the seek tests pause first, so that a prerolled stream is there to seek
// in. Later tests expect refusals with a readable reason, or ask for transparent pixels. Tests
// pick films from this table by index, so reordering or resizing rows changes what they check.
constexpr SampleFilm films[] = {
    {"mono", 1, 21, 9, 0, 0, 125, 7, true},
    {"nibbles_wide", 4, 13, 10, 2, 0, 83, 6, true},
    {"indexed_tall", 8, 16, 7, 0, 2, 100, 8, true},
    {"hicolour", 16, 11, 6, 0, 0, 40, 9, true},
    {"truecolour_doubled", 32, 9, 5, 2, 2, 75, 6, true},
    {"silent", 8, 8, 8, 0, 0, 250, 3, false},
};

constexpr uint32_t rate = 44100;

// The audio branch is added on request, because an appsink that no stream reaches would keep the
// pipeline from prerolling. Each branch has its own queue, and so its own thread; otherwise one
// sink blocking in preroll could hold up the thread that has to feed the other. No audioconvert is
// inserted, so samples can be compared bit for bit.
std::string Decoding(const std::string &path, bool sound) {
    std::string d = "filesrc location=" + path +
                    " ! decodebin name=d d. ! queue ! videoconvert ! video/x-raw,format=RGBA ! appsink "
                    "name=video sync=false";
    if (sound) d += " d. ! queue ! appsink name=audio sync=false";
    return d;
}

// Both through the demuxer's own pads, so nothing converts on the way.
std::string Demuxing(const std::string &source) {
    return source + " ! vornfilmdemux name=d d.video ! queue ! videoconvert ! video/x-raw,format=RGBA ! "
                    "appsink name=video "
                    "sync=false d.audio ! queue ! appsink name=audio sync=false";
}

GstClockTime FrameTime(const SampleFilm &film, int64_t frame) {
    return GstClockTime(frame) * film.periodMs * GST_MSECOND;
}

// Counts stereo sample frames, not single samples, and rounds to the nearest. Frame 1 at 125 ms
// falls on 5512.5, and (5512500 + 500) / 1000 gives 5513.
uint64_t SoundStart(const SampleFilm &film, int64_t frame) {
    return (uint64_t(frame) * film.periodMs * rate + 500) / 1000;
}

class FilmPipeline : public FilmFixture {};

TEST_F(FilmPipeline, EveryDepthDecodesToTheProgramsFramesAndSoundtrack) {
    for (const SampleFilm &film : films) {
        SCOPED_TRACE(film.name);
        const std::string path = WriteFilm(film);
        const std::vector<Image> want = ExportFrames(path);
        ASSERT_EQ(want.size(), size_t(film.frames));
        // A shift of 2 or more doubles the shown width: nibbles_wide is stored 13 wide and
        // exported 26 wide, while a shift of 0 leaves the width alone.
        ASSERT_EQ(want[0].width, film.width << (film.xShift >= 2)) << "display size";

        Pipeline pipeline(Decoding(path, film.soundtrack));
        std::string error;
        // The duration is asked for only after preroll, when the demuxer has read the film and can
        // answer.
        ASSERT_TRUE(pipeline.Pause(error)) << error;
        EXPECT_EQ(pipeline.Duration(GST_FORMAT_TIME), gint64(FrameTime(film, film.frames)));
        const Drained got = pipeline.Drain();
        ASSERT_EQ(got.error, "");
        ASSERT_EQ(got.video.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(got.video[i].pts, FrameTime(film, int64_t(i))) << "frame " << i;
            EXPECT_TRUE(SamePicture(want[i], got.video[i].image)) << "frame " << i;
        }
        if (film.soundtrack) {
            const Audio sound = ExportSound(path);
            EXPECT_EQ(got.audioPts, 0u);
            ASSERT_EQ(got.audio.size(), sound.samples.size());
            EXPECT_TRUE(got.audio == sound.samples);
            // Equal soundtracks would prove little if both were silence, so at least one sample
            // has to differ from zero.
            EXPECT_NE(std::count(got.audio.begin(), got.audio.end(), 0), ptrdiff_t(got.audio.size()))
                << "the soundtrack is heard";
        }
    }
}

TEST_F(FilmPipeline, PushedFilmPlaysLikeAPulledOne) {
    const SampleFilm &film = films[2];
    const std::string path = WriteFilm(film);
    // A queue works only in push mode, so the demuxer cannot pull ranges from filesrc here and
    // must gather the film from buffers as they come. Blocks of 517 bytes are not a multiple of
    // four, so buffer ends drift through the film's data instead of staying aligned.
    Pipeline pipeline(Demuxing("filesrc location=" + path + " blocksize=517 ! queue"));
    const Drained got = pipeline.Drain();
    ASSERT_EQ(got.error, "");
    const std::vector<Image> want = ExportFrames(path);
    ASSERT_EQ(got.video.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        EXPECT_TRUE(SamePicture(want[i], got.video[i].image)) << "frame " << i;
    EXPECT_TRUE(got.audio == ExportSound(path).samples);
}

TEST_F(FilmPipeline, SeeksLandOnTheFrameAndTheSoundAskedFor) {
    const SampleFilm film = {"seeking", 8, 12, 6, 0, 0, 80, 12, true};
    const std::string path = WriteFilm(film);
    const std::vector<Image> frames = ExportFrames(path);
    const Audio sound = ExportSound(path);
    const GstClockTime period = FrameTime(film, 1);
    struct Case {
        const char *name;
        GstFormat format;
        GstSeekFlags flags;
        gint64 position;
        int frame; // first frame out
        GstClockTime segmentStart;
        uint64_t firstSound; // sample frame the audio starts at
    };
    // Rounds up to the first sample frame at or after the position, so no sound from before the
    // seek point is expected. Five and a half periods of 80 ms are 440 ms, which is exactly sample
    // frame 19404.
    const uint64_t accurateSound = (uint64_t(5 * period + period / 2) * rate + GST_SECOND - 1) / GST_SECOND;
    // An accurate seek keeps the position asked for as its segment start, while a key unit seek
    // moves the start to a frame boundary. With 80 ms frames, 440 ms snaps back to frame 5 at 400
    // ms, one nanosecond past 400 ms snaps after to frame 6 at 480 ms, and 700 ms is nearest to
    // frame 9 at 720 ms. In the default format the position is a frame number.
    const Case cases[] = {
        {"accurate", GST_FORMAT_TIME, GST_SEEK_FLAG_ACCURATE, gint64(5 * period + period / 2), 5,
         5 * period + period / 2, accurateSound},
        {"key unit", GST_FORMAT_TIME, GST_SEEK_FLAG_KEY_UNIT, gint64(5 * period + period / 2), 5, 5 * period,
         SoundStart(film, 5)},
        {"key unit, after", GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_AFTER),
         gint64(5 * period + 1), 6, 6 * period, SoundStart(film, 6)},
        {"key unit, nearest", GST_FORMAT_TIME,
         GstSeekFlags(GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_NEAREST),
         gint64(8 * period + period * 3 / 4), 9, 9 * period, SoundStart(film, 9)},
        {"by frame", GST_FORMAT_DEFAULT, GST_SEEK_FLAG_ACCURATE, 7, 7, 7 * period, SoundStart(film, 7)},
        {"last frame", GST_FORMAT_DEFAULT, GST_SEEK_FLAG_KEY_UNIT, 11, 11, 11 * period, SoundStart(film, 11)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh pipeline for each case keeps the segment and position of one seek from reaching
        // the next.
        Pipeline pipeline(Demuxing("filesrc location=" + path));
        std::string error;
        ASSERT_TRUE(pipeline.Pause(error)) << error;
        EXPECT_EQ(pipeline.Duration(GST_FORMAT_TIME), gint64(12 * period));
        ASSERT_TRUE(pipeline.Seek(c.format, c.flags, c.position));
        const Drained got = pipeline.Drain();
        ASSERT_EQ(got.error, "");
        ASSERT_EQ(got.video.size(), size_t(film.frames - c.frame));
        EXPECT_EQ(got.video[0].pts, FrameTime(film, c.frame));
        // The two times can differ: after the accurate seek to 440 ms, frame 5 still carries its
        // own time of 400 ms, and it is the segment start that tells the sink to show it from 440
        // ms on.
        EXPECT_EQ(got.video[0].segmentStart, c.segmentStart);
        for (size_t i = 0; i < got.video.size(); ++i)
            EXPECT_TRUE(SamePicture(frames[size_t(c.frame) + i], got.video[i].image))
                << "frame " << c.frame + i;
        // Samples are interleaved stereo, so a sample frame number is doubled to index them: the
        // sound of frame 5 starts at sample frame 17640, element 35280.
        const std::vector<int16_t> rest(sound.samples.begin() + ptrdiff_t(c.firstSound * 2),
                                        sound.samples.end());
        // Most sample positions are not whole nanoseconds, so the expected time is rounded to the
        // nearest one, as the demuxer's must be.
        EXPECT_EQ(got.audioPts, gst_util_uint64_scale_int_round(c.firstSound, GST_SECOND, rate));
        EXPECT_EQ(got.audio.size(), rest.size());
        EXPECT_TRUE(got.audio == rest);
    }
}

TEST_F(FilmPipeline, SeeksWithAStopAndPastTheEnd) {
    const SampleFilm film = {"stopping", 8, 12, 6, 0, 0, 80, 12, true};
    const std::string path = WriteFilm(film);
    const Audio sound = ExportSound(path);
    const gint64 period = gint64(FrameTime(film, 1));
    struct Case {
        const char *name;
        gint64 start, stop;
        size_t frames; // frames out, from frame 3
    };
    // The stop is exclusive, but a frame that starts before it is sent. A stop at 8 periods
    // therefore ends with frame 7, and so does a stop one nanosecond into frame 7. Starting at 20
    // periods lies beyond the 12 frames and must end cleanly with no pictures; a stop of -1 sets
    // no end.
    const Case cases[] = {
        {"frames 3 to 7", 3 * period, 8 * period, 5},
        {"a stop inside frame 7", 3 * period, 7 * period + 1, 5},
        {"past the end", 20 * period, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Pipeline pipeline(Demuxing("filesrc location=" + path));
        std::string error;
        ASSERT_TRUE(pipeline.Pause(error)) << error;
        ASSERT_TRUE(pipeline.Seek(GST_FORMAT_TIME, GST_SEEK_FLAG_ACCURATE, c.start, c.stop));
        const Drained got = pipeline.Drain();
        ASSERT_EQ(got.error, "");
        ASSERT_EQ(got.video.size(), c.frames);
        // With no frames there is no first picture to look at and no range of sound to work out.
        if (c.frames == 0) continue;
        EXPECT_EQ(got.video[0].pts, FrameTime(film, 3));
        // The sound of the frames sent: from frame 3 to the end of the last.
        const auto first = ptrdiff_t(SoundStart(film, 3) * 2),
                   last = ptrdiff_t(SoundStart(film, 3 + int64_t(c.frames)) * 2);
        EXPECT_TRUE(got.audio ==
                    std::vector<int16_t>(sound.samples.begin() + first, sound.samples.begin() + last));
    }
}

// The playback channel is one for the whole process: two films starting at
// once must each render their own soundtrack, not a mix of both.
TEST_F(FilmPipeline, FilmsStartingTogetherKeepTheirOwnSound) {
    // These two films differ in period and frame count, 7 x 125 ms against 6 x 75 ms, so a
    // soundtrack that is swapped or mixed would not match.
    const std::string paths[] = {WriteFilm(films[0]), WriteFilm(films[4])};
    std::vector<std::unique_ptr<Pipeline>> pipelines;
    for (const std::string &path : paths)
        pipelines.push_back(std::make_unique<Pipeline>(Decoding(path, true)));
    // Both must be started before either is drained. Drain plays to the end, so starting and
    // draining one at a time would never let the two overlap.
    for (auto &pipeline : pipelines)
        pipeline->Start();
    for (size_t i = 0; i < pipelines.size(); ++i) {
        const Drained got = pipelines[i]->Drain();
        ASSERT_EQ(got.error, "");
        EXPECT_TRUE(got.audio == ExportSound(paths[i]).samples) << paths[i];
    }
}

TEST_F(FilmPipeline, ABrokenFilmIsAnErrorThatSaysWhy) {
    std::vector<uint8_t> bytes = MakeSampleFilm(films[2]);
    bytes.resize(bytes.size() - 40); // the last frames run past the end of the file
    const std::string path = Path("broken.film");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    Pipeline pipeline("filesrc location=" + path + " ! vornfilmdemux ! fakesink");
    std::string error;
    EXPECT_FALSE(pipeline.Pause(error));
    // The message has to hold both the general refusal and the tag of the chunk at fault, since
    // the first alone would not tell a user where the film is damaged.
    EXPECT_NE(error.find("Not a film that can be played"), std::string::npos) << error;
    EXPECT_NE(error.find("ZOLF"), std::string::npos) << "names what is wrong: " << error;
}

TEST_F(FilmPipeline, AnotherKindOfFileIsAnErrorThatSaysWhatItIs) {
    const std::string path = Path("picture.film"); // named as a film, but a GIF
    const std::string gif = "GIF89a\x01\x00\x01\x00\x00\x00\x00;";
    std::ofstream(path, std::ios::binary).write(gif.data(), std::streamsize(gif.size()));
    Pipeline pipeline("filesrc location=" + path + " ! vornfilmdemux ! fakesink");
    std::string error;
    // The file is named as a film, so an answer that mentions a GIF can only come from its
    // contents.
    EXPECT_FALSE(pipeline.Pause(error));
    EXPECT_NE(error.find("a GIF picture, not a film"), std::string::npos) << error;
}

TEST_F(FilmPipeline, FramesOverTwiceMaxPixelsAreAnErrorThatNamesTheLimit) {
    const std::vector<uint8_t> bytes = MakeSampleFilm(films[2]); // 16 x 14 at display size: 224 pixels
    const std::string path = Path("tall.film");
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    // The limit is compared after doubling: 2 x 111 = 222 is less than the film's 224 pixels, so
    // it is refused. The height counts as shown, 14 rather than the stored 7.
    Pipeline refused("filesrc location=" + path + " ! vornfilmdemux max-pixels=111 ! fakesink");
    std::string error;
    EXPECT_FALSE(refused.Pause(error));
    EXPECT_NE(error.find("frames of 16 x 14 = 224 pixels are over twice the limit of 111; raise it with the "
                         "element's max-pixels property"),
              std::string::npos)
        << error;
    // The smallest limit that lets the film through: 2 x 112 = 224 equals its size, and equal is
    // allowed.
    Pipeline twice("filesrc location=" + path + " ! vornfilmdemux max-pixels=112 ! fakesink");
    EXPECT_TRUE(twice.Pause(error)) << error;
}

// Clear pixels of any colour count as one.
Image Canonical(Image image) {
    // Steps through RGBA pixels and looks at the alpha byte. The colour left under a clear pixel
    // may differ between the PNG and the pipeline without being visible, so both sides go through
    // here before they are compared.
    for (size_t i = 0; i < image.rgba.size(); i += 4)
        if (image.rgba[i + 3] == 0) std::fill_n(&image.rgba[i], 4, uint8_t(0));
    return image;
}

TEST_F(FilmPipeline, TransparentGivesTheSeeThroughPixelsOfExportTransparent) {
    for (const SampleFilm &film : {films[0], films[1], films[2], films[3]}) {
        SCOPED_TRACE(film.name);
        const std::string path = WriteFilm(film);
        const bool palette = film.bitsPerPixel <= 8;
        std::vector<Image> want;
        if (palette) {
            // Numbering starts at 0 so that the picture names match the frame index used to read
            // them back.
            const RunResult r = RunProgram({"export", "-y", path, "-o", path + "-clear%04d.png",
                                            "--start-number", "0", "--transparent"});
            ASSERT_EQ(r.status, 0) << r.err;
            for (int i = 0; i < film.frames; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "-clear%04d.png", i);
                want.push_back(Canonical(cli::ReadPng(path + name)));
            }
        } else {
            want = ExportFrames(path); // every pixel opaque
        }
        // These films have soundtracks, but only d.video is linked; the run must still end without
        // an error.
        Pipeline pipeline("filesrc location=" + path +
                          " ! vornfilmdemux name=d transparent=true d.video ! queue ! videoconvert ! "
                          "video/x-raw,format=RGBA ! appsink name=video sync=false");
        const Drained got = pipeline.Drain();
        ASSERT_EQ(got.error, "");
        ASSERT_EQ(got.video.size(), want.size());
        // Counted over the expected pictures, to show that the comparison covers both kinds of
        // pixel.
        size_t clear = 0, opaque = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_TRUE(SamePicture(want[i], Canonical(got.video[i].image))) << "frame " << i;
            for (size_t p = 3; p < want[i].rgba.size(); p += 4)
                ++(want[i].rgba[p] == 0 ? clear : opaque);
        }
        EXPECT_GT(opaque, 0u);
        // Palette films must have some clear pixels and the 16-bit film none. Without this, a film
        // that never used entry 0 would pass and show nothing about transparency.
        EXPECT_EQ(clear > 0, palette) << "the film's pixels of entry 0 are see-through";
    }
}

} // namespace
} // namespace vornfilm::test
