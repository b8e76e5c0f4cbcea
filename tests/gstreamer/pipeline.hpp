// A GStreamer pipeline from a description whose appsinks "video" (RGBA
// frames) and "audio" (S16LE stereo) are drained into memory.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gst/gst.h>
#include <gtest/gtest.h>

#include "host/image.hpp"

namespace vornfilm::test {

struct VideoFrame {
    GstClockTime pts;
    GstClockTime segmentStart;
    cli::Image image;
};

struct Drained {
    std::vector<VideoFrame> video;
    std::vector<int16_t> audio;                  // interleaved
    GstClockTime audioPts = GST_CLOCK_TIME_NONE; // of the first audio buffer
    std::string error;                           // the first error on the bus, with its details
};

class Pipeline {
  public:
    explicit Pipeline(const std::string &description);
    ~Pipeline();
    Pipeline(const Pipeline &) = delete;
    Pipeline &operator=(const Pipeline &) = delete;

    // Goes to PAUSED and waits for the preroll; false with the bus's error.
    bool Pause(std::string &error);
    // Asks for PLAYING and returns at once: the pipeline starts in its own threads.
    void Start();
    bool Seek(GstFormat format, GstSeekFlags flags, gint64 position, gint64 stop = -1);
    gint64 Duration(GstFormat format);
    // Plays to the end without a clock and gathers what the sinks got.
    Drained Drain();

  private:
    // The first error on the bus, waiting up to `wait` for one.
    std::string BusError(GstClockTime wait = 0);

    GstElement *pipeline_ = nullptr;
};

// GStreamer, initialised once for the test program.
void InitGstreamer();

} // namespace vornfilm::test
