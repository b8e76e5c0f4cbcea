// The export pipeline with an exporter that records what it is asked: every
// frame ordered and committed in turn, never more frames taken than the
// window holds, and a failure in any step ending the export after the
// frames before it, whatever the number of threads.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include <vornfilm/writer.hpp>

#include "export/export_pipeline.hpp"
#include "host/media_error.hpp"
#include "support/program_fixture.hpp"

namespace vornfilm::test {
namespace {

using cli::FrameWork;

// Runs ExportFrames with an exporter that throws at one chosen step and index, then checks what
// was recorded up to that point. DrawFrame creates the work for a frame and counts it as taken;
// the same work passes through OrderFrame and EncodeFrame to CommitFrame, which counts it as
// finished. Drawing and encoding may run on several threads, so what they change is atomic or
// locked. Ordering and committing append to plain vectors and rely on being called one at a time.
// Each combination of case and thread count gets a fresh film, job and recorder.
enum class Step { none, draw, order, encode, commit };

class Recorder final : public cli::SeriesExporter {
  public:
    // `failAt` is the position within the export, not the film's frame number: with an export
    // starting at frame 5, position 17 is frame 22. With Step::none no step matches and nothing
    // throws.
    Recorder(Step failIn, int32_t failAt) : failIn_(failIn), failAt_(failAt) {}
    void Begin(cli::ExportJob &) override {}
    void Finish() override {}

    std::unique_ptr<FrameWork> DrawFrame(cli::FrameRenderer &renderer, int32_t frame, int32_t index,
                                         int scale) const override {
        const int now = ++taken_;
        // Raises the maximum without a lock. A failed exchange reloads `seen` with the value
        // another thread stored, and the loop ends once this thread's count is stored or is no
        // longer the larger one.
        for (int seen = mostTaken_; now > seen && !mostTaken_.compare_exchange_weak(seen, now);) {
        }
        renderer.Draw(frame);                                   // the thread's own record decodes the frame
        std::vector<uint8_t> rgb(size_t(renderer.Width()) * 3); // a whole row
        renderer.RgbRow(0, 1, rgb.data());
        // Thrown after the frame was counted but before its work exists, so a frame that fails
        // here never reaches the other steps and stays counted as taken.
        Fail(Step::draw, index);
        auto work = std::make_unique<Drawn>();
        work->frame = frame, work->index = index, work->scale = scale;
        work->firstPixel = rgb[0];
        return work;
    }
    void OrderFrame(FrameWork &work) override {
        // Recorded before the possible failure, so a frame whose ordering throws is still in
        // `ordered`. CommitFrame does the reverse: a frame whose commit throws is missing from
        // `committed`.
        ordered.push_back(work.index);
        Fail(Step::order, work.index);
    }
    void EncodeFrame(FrameWork &work, const cli::FrameRenderer &renderer) const override {
        // The renderer still holds the frame this thread drew.
        std::vector<uint8_t> rgb(size_t(renderer.Width()) * 3); // a whole row
        renderer.RgbRow(0, 1, rgb.data());
        // Draws row 0 again and compares its first byte with the one saved at drawing time. It
        // would differ if the renderer had moved on to another frame in between, as neighbouring
        // frames are filled with different bytes. The cast holds because DrawFrame makes every
        // work as a Drawn.
        if (rgb[0] != static_cast<Drawn &>(work).firstPixel) {
            std::lock_guard lock(mutex_);
            ADD_FAILURE() << "frame " << work.frame << " is no longer in its renderer";
        }
        Fail(Step::encode, work.index);
    }
    void CommitFrame(FrameWork &work) override {
        Fail(Step::commit, work.index);
        committed.push_back(work.frame);
        --taken_;
    }

    std::vector<int32_t> ordered, committed;
    int MostTaken() const { return mostTaken_; }

  private:
    struct Drawn : FrameWork {
        uint8_t firstPixel = 0;
    };
    void Fail(Step step, int32_t index) const {
        if (step == failIn_ && index == failAt_)
            throw cli::InputError("frame " + std::to_string(index) + " fails");
    }
    Step failIn_;
    int32_t failAt_;
    // Mutable because DrawFrame and EncodeFrame are const, yet have to count and lock.
    mutable std::atomic<int> taken_{0}, mostTaken_{0};
    mutable std::mutex mutex_;
};

// A film of `frames` frames whose top-left pixel is the frame's number.
std::string NumberedFilm(const std::filesystem::path &dir, int frames) {
    FilmDescription film;
    film.width = 4, film.height = 3;
    std::vector<FramePixels> pixels;
    // Twelve bytes are 4 x 3 pixels at one byte each. The whole frame has the value `f`, which
    // stays unique up to 256 frames; the test uses 40.
    for (int f = 0; f < frames; ++f)
        pixels.push_back(FramePixels(12, uint8_t(f)));
    const std::vector<uint8_t> bytes = WriteFilm(film, pixels);
    const std::string path = (dir / "numbered.vf").string();
    std::FILE *file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
}

class ExportPipeline : public ProgramTest {};

TEST_F(ExportPipeline, OrderWindowAndFailures) {
    const std::string path = NumberedFilm(dir_, 40);
    struct Case {
        const char *name;
        Step failIn;
        int32_t failAt;
    };
    const Case cases[] = {
        {"no failure", Step::none, 0},           {"drawing frame 0", Step::draw, 0},
        {"drawing frame 17", Step::draw, 17},    {"ordering frame 9", Step::order, 9},
        {"encoding frame 23", Step::encode, 23}, {"committing frame 31", Step::commit, 31},
        {"the last frame", Step::encode, 34},
    };
    for (const int threads : {1, 2, 7}) {
        for (const Case &c : cases) {
            cli::LoadedFilm film(path);
            // Frames 5 to 39 are 35 frames, at positions 0 to 34. Starting past 0 makes a mix-up
            // of frame number and position show in the results.
            cli::ExportJob job{film, {5, 39}, 1, 1, "unused", 0};
            Recorder recorder(c.failIn, c.failAt);
            cli::Progress progress("test", 35);
            bool failed = false;
            try {
                cli::ExportFrames(job, recorder, threads, progress);
            } catch (const cli::InputError &e) {
                failed = true;
                EXPECT_EQ(std::string(e.what()), "frame " + std::to_string(c.failAt) + " fails") << c.name;
            }
            const std::string where = std::string(c.name) + ", " + std::to_string(threads) + " threads";
            EXPECT_EQ(failed, c.failIn != Step::none) << where;
            // Whichever step fails, exactly the positions before failAt are to be committed: a
            // failure at 9 leaves positions 0 to 8, which are frames 5 to 13.
            const int32_t done = c.failIn == Step::none ? 35 : c.failAt;
            std::vector<int32_t> want(static_cast<size_t>(done));
            for (int32_t i = 0; i < done; ++i)
                want[size_t(i)] = 5 + i;
            EXPECT_EQ(recorder.committed, want) << where;
            // Frames are ordered in turn; past a failed one only those already taken are.
            ASSERT_GE(recorder.ordered.size(), size_t(done)) << where;
            for (size_t i = 0; i < size_t(done); ++i)
                EXPECT_EQ(recorder.ordered[i], int32_t(i)) << where;
            EXPECT_TRUE(std::is_sorted(recorder.ordered.begin(), recorder.ordered.end())) << where;
            // Frames already taken when the failure occurs may still be ordered, so the count has
            // an upper limit instead of one value. For a failure at 9 with 2 threads it is 9 + 1 +
            // 4 = 14; without a failure the cap of 35 applies, which together with the lower bound
            // means exactly 35.
            EXPECT_LE(recorder.ordered.size(), size_t(std::min(35, done + 1 + 2 * threads))) << where;
            EXPECT_LE(recorder.MostTaken(), 2 * threads) << where << ": frames taken past the window";
        }
    }
}

} // namespace
} // namespace vornfilm::test
