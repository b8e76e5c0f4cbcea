/*
 * Runs a GStreamer pipeline for the tests and turns what its appsinks deliver into plain images
 * and sample vectors. The constructor parses the description, and Drain sets PLAYING, empties the
 * video sink, then the audio sink, and reads the bus last. State changes complete in GStreamer's
 * own threads, so Pause and Seek wait for the pipeline to settle before they report success. The
 * methods share one pipeline pointer; Seek and Duration use it unchecked, so they need a
 * description that parsed.
 */
#include "pipeline.hpp"

#include <cstring>

#include <gst/app/gstappsink.h>

namespace vornfilm::test {
namespace {

// Limits a single wait, not a whole test: Drain may wait this long for each sample.
constexpr GstClockTime patience = 20 * GST_SECOND;

// The caps and the buffer belong to the sample, so nothing is released here and the caller keeps
// its reference. A buffer of another size than the image leaves the pixels as the constructor made
// them.
cli::Image ToImage(GstSample *sample) {
    GstStructure *caps = gst_caps_get_structure(gst_sample_get_caps(sample), 0);
    int width = 0, height = 0;
    gst_structure_get_int(caps, "width", &width);
    gst_structure_get_int(caps, "height", &height);
    cli::Image image(width, height);
    GstMapInfo map;
    GstBuffer *buffer = gst_sample_get_buffer(sample);
    gst_buffer_map(buffer, &map, GST_MAP_READ);
    // RGBA rows of 4 * width bytes need no padding to 4 bytes.
    if (map.size == image.rgba.size()) std::memcpy(image.rgba.data(), map.data, map.size);
    gst_buffer_unmap(buffer, &map);
    return image;
}

} // namespace

void InitGstreamer() {
    if (!gst_is_initialized()) gst_init(nullptr, nullptr);
}

Pipeline::Pipeline(const std::string &description) {
    InitGstreamer();
    GError *error = nullptr;
    pipeline_ = gst_parse_launch(description.c_str(), &error);
    if (error) {
        ADD_FAILURE() << description << ": " << error->message;
        g_error_free(error);
    }
}

Pipeline::~Pipeline() {
    if (!pipeline_) return;
    // An element has to reach NULL before its last reference goes, or its threads and resources
    // would outlive it.
    gst_element_set_state(pipeline_, GST_STATE_NULL);
    gst_object_unref(pipeline_);
}

// Popping removes the messages, so a later call sees only newer errors. The first pop may wait;
// the rest use a timeout of 0 and just empty the queue.
std::string Pipeline::BusError(GstClockTime wait) {
    GstBus *bus = gst_element_get_bus(pipeline_);
    std::string text;
    // A bin fails its state change a moment before the error reaches the bus.
    for (GstClockTime timeout = wait;
         GstMessage *message = gst_bus_timed_pop_filtered(bus, timeout, GST_MESSAGE_ERROR); timeout = 0) {
        GError *error = nullptr;
        gchar *debug = nullptr;
        gst_message_parse_error(message, &error, &debug);
        if (text.empty()) text = std::string(error->message) + " (" + (debug ? debug : "") + ")";
        g_error_free(error);
        g_free(debug);
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    return text;
}

bool Pipeline::Pause(std::string &error) {
    if (!pipeline_) return false;
    gst_element_set_state(pipeline_, GST_STATE_PAUSED);
    // Anything but SUCCESS counts as failure, including the NO_PREROLL of a live source.
    const GstStateChangeReturn ret = gst_element_get_state(pipeline_, nullptr, nullptr, patience);
    error = BusError(ret == GST_STATE_CHANGE_SUCCESS ? 0 : patience);
    return ret == GST_STATE_CHANGE_SUCCESS && error.empty();
}

void Pipeline::Start() {
    if (pipeline_) gst_element_set_state(pipeline_, GST_STATE_PLAYING);
}

bool Pipeline::Seek(GstFormat format, GstSeekFlags flags, gint64 position, gint64 stop) {
    // The flush drops data queued before the seek, and the state query then waits for the new
    // preroll. A stop of -1 leaves the stop position unchanged.
    const gboolean done =
        gst_element_seek(pipeline_, 1.0, format, GstSeekFlags(flags | GST_SEEK_FLAG_FLUSH), GST_SEEK_TYPE_SET,
                         position, stop == -1 ? GST_SEEK_TYPE_NONE : GST_SEEK_TYPE_SET, stop);
    return done && gst_element_get_state(pipeline_, nullptr, nullptr, patience) == GST_STATE_CHANGE_SUCCESS;
}

gint64 Pipeline::Duration(GstFormat format) {
    gint64 duration = -1;
    return gst_element_query_duration(pipeline_, format, &duration) ? duration : -1;
}

Drained Pipeline::Drain() {
    Drained drained;
    if (!pipeline_) return drained;
    gst_element_set_state(pipeline_, GST_STATE_PLAYING);
    for (const char *name : {"video", "audio"}) {
        GstElement *sink = gst_bin_get_by_name(GST_BIN(pipeline_), name);
        if (!sink) continue;
        // A null sample means either end of stream or a timeout; the EOS check after the loop
        // tells them apart.
        while (GstSample *sample = gst_app_sink_try_pull_sample(GST_APP_SINK(sink), patience)) {
            GstBuffer *buffer = gst_sample_get_buffer(sample);
            if (std::strcmp(name, "video") == 0) {
                drained.video.push_back(
                    {GST_BUFFER_PTS(buffer), gst_sample_get_segment(sample)->start, ToImage(sample)});
            } else {
                if (drained.audio.empty()) drained.audioPts = GST_BUFFER_PTS(buffer);
                GstMapInfo map;
                gst_buffer_map(buffer, &map, GST_MAP_READ);
                const auto *samples = reinterpret_cast<const int16_t *>(map.data);
                // The map size is in bytes, so 8 bytes give four values, or two stereo frames.
                drained.audio.insert(drained.audio.end(), samples, samples + map.size / 2);
                gst_buffer_unmap(buffer, &map);
            }
            gst_sample_unref(sample);
        }
        if (!gst_app_sink_is_eos(GST_APP_SINK(sink)) && drained.error.empty())
            drained.error = std::string(name) + " sink: no end of stream";
        gst_object_unref(sink);
    }
    const std::string error = BusError();
    // A bus error replaces the missing end of stream, which is usually just its consequence.
    if (!error.empty()) drained.error = error;
    return drained;
}

} // namespace vornfilm::test
