#include "export/export_pipeline.hpp"

#include "system/processors.hpp"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vornfilm::cli {
namespace {

// One frame's result, from a worker to the committing thread.
struct Slot {
    std::unique_ptr<FrameWork> work;
    std::exception_ptr failure;
    bool ready = false;
};

// Each worker takes whole frames, the next one not yet taken: draws it,
// waits for its turn to order it, encodes it and leaves it in its slot; the
// calling thread commits the slots in order. No frame is taken more than a
// window ahead of the last one committed.
class ParallelExport {
  public:
    ParallelExport(ExportJob &job, SeriesExporter &exporter, int workers)
        : job_(job), exporter_(exporter), total_(job.frames.last - job.frames.first + 1), limit_(total_),
          workers_(workers), window_(2 * workers), slots_(size_t(2 * workers)) {}

    ~ParallelExport() { Stop(); }

    void Run(Progress &progress) {
        for (int w = 1; w < workers_; ++w)
            records_.push_back(job_.film.AnotherRecord());
        for (int w = 0; w < workers_; ++w)
            threads_.emplace_back([this, w] { Start(w == 0 ? job_.film : *records_[size_t(w - 1)]); });
        // Up to the first failure, which ends the loop: no later frame is waited for.
        for (int32_t index = 0; index < total_; ++index) {
            Slot slot;
            {
                std::unique_lock lock(mutex_);
                Slot &waiting = slots_[size_t(index % window_)];
                ready_.wait(lock, [this, &waiting] { return waiting.ready || startFailure_; });
                if (startFailure_) std::rethrow_exception(startFailure_);
                slot = std::move(waiting);
                waiting = Slot{};
            }
            if (slot.failure) std::rethrow_exception(slot.failure); // the destructor stops the others
            exporter_.CommitFrame(*slot.work);
            progress.Step();
            {
                std::lock_guard lock(mutex_);
                committed_ = index + 1;
            }
            room_.notify_all();
        }
        Stop();
    }

  private:
    // Each thread has its own record of the film, made here before any
    // thread draws (they copy the job's record, which the first thread
    // draws with), and makes its own renderer.
    void Start(LoadedFilm &film) {
        std::unique_ptr<FrameRenderer> renderer;
        try {
            renderer = std::make_unique<FrameRenderer>(film);
        } catch (...) {
            {
                std::lock_guard lock(mutex_);
                if (!startFailure_) startFailure_ = std::current_exception();
            }
            ready_.notify_all();
            return;
        }
        Work(*renderer);
    }

    void Work(FrameRenderer &renderer) {
        for (;;) {
            int32_t index;
            {
                std::unique_lock lock(mutex_);
                room_.wait(lock,
                           [this] { return stopped_ || next_ >= limit_ || next_ < committed_ + window_; });
                if (stopped_ || next_ >= limit_) return;
                index = next_++;
            }
            Slot slot;
            try {
                slot.work = exporter_.DrawFrame(renderer, job_.frames.first + index, index, job_.scale);
            } catch (...) {
                slot.failure = std::current_exception();
            }
            {
                std::unique_lock lock(mutex_);
                turn_.wait(lock, [this, index] { return stopped_ || ordered_ == index; });
                if (stopped_) return;
                if (!slot.failure) {
                    try {
                        exporter_.OrderFrame(*slot.work);
                    } catch (...) {
                        slot.failure = std::current_exception();
                    }
                }
                // No frame after a failed one is taken: the export ends there.
                if (slot.failure) limit_ = std::min(limit_, index + 1);
                ordered_ = index + 1;
            }
            turn_.notify_all();
            if (!slot.failure) {
                try {
                    exporter_.EncodeFrame(*slot.work, renderer);
                } catch (...) {
                    slot.failure = std::current_exception();
                }
            }
            slot.ready = true;
            {
                std::lock_guard lock(mutex_);
                if (slot.failure) limit_ = std::min(limit_, index + 1);
                slots_[size_t(index % window_)] = std::move(slot);
            }
            ready_.notify_all();
        }
    }

    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopped_ = true;
        }
        room_.notify_all();
        turn_.notify_all();
        for (std::thread &t : threads_)
            t.join();
        threads_.clear();
    }

    ExportJob &job_;
    SeriesExporter &exporter_;
    const int32_t total_;
    int32_t limit_; // frames to take; fewer once one fails
    const int workers_;
    const int32_t window_;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable ready_, room_, turn_;
    std::vector<Slot> slots_; // frame i in slot i % window
    int32_t next_ = 0, ordered_ = 0, committed_ = 0;
    bool stopped_ = false;
    std::vector<std::unique_ptr<LoadedFilm>> records_; // the threads' after the first
    std::exception_ptr startFailure_;                  // a thread that could not make its renderer
};

} // namespace

int DefaultExportThreads() {
    return std::min(AllowedProcessors(), 256);
}

void ExportFrames(ExportJob &job, StreamExporter &exporter, Progress &progress) {
    FrameRenderer renderer(job.film);
    for (int32_t f = job.frames.first; f <= job.frames.last; ++f) {
        exporter.Frame(renderer, f, job.scale);
        progress.Step();
    }
}

void ExportFrames(ExportJob &job, SeriesExporter &exporter, int threads, Progress &progress) {
    const int32_t count = job.frames.last - job.frames.first + 1;
    const int workers = std::min(threads, int(count));
    if (workers <= 1) {
        // The steps of the threads, in turn on this one.
        FrameRenderer renderer(job.film);
        for (int32_t index = 0; index < count; ++index) {
            const std::unique_ptr<FrameWork> work =
                exporter.DrawFrame(renderer, job.frames.first + index, index, job.scale);
            exporter.OrderFrame(*work);
            exporter.EncodeFrame(*work, renderer);
            exporter.CommitFrame(*work);
            progress.Step();
        }
        return;
    }
    ParallelExport(job, exporter, workers).Run(progress);
}

} // namespace vornfilm::cli
