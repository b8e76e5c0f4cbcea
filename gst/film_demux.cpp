// The element reads the whole film first (films are small, and the library
// takes a film from memory), pulling it from upstream where upstream allows,
// else collecting what is pushed until end of stream. Its own task then
// pushes each frame's picture and that frame's span of the soundtrack, in
// time order, from the frame a seek asked for.
#include "film_demux.hpp"

#include <algorithm>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <gst/audio/audio.h>
#include <gst/base/gstadapter.h>
#include <gst/base/gstflowcombiner.h>
#include <gst/video/video.h>

#include "film_media.hpp"
#include "host/host_rules.hpp"

// The film is played by one task on the sink pad, whose function Loop loads the film if need be,
// exposes the pads on its first pass, and then pushes one frame's picture and sound per pass. In
// pull mode the film is loaded while the pad is being activated; in push mode SinkChain collects
// buffers and the end-of-stream event starts the task. Seek runs on another thread: it stops the
// task, takes the sink pad's stream lock, rewrites the segment, next frame and first sound
// position, and starts the task again. Queries reach the film through a counted reference taken
// under the object lock. Reset clears all per-film state on both sides of the PAUSED state.
GST_DEBUG_CATEGORY_STATIC(vornfilm_demux_debug);
#define GST_CAT_DEFAULT vornfilm_demux_debug

using vornfilm::host::FilmMedia;

// GObject hands out instances as zeroed memory and runs no C++ constructors, so the shared pointer
// is held through a plain pointer, made in vornfilm_demux_init and deleted in Finalize. The source
// pads are null until ExposeFilm makes them, and Loop takes a null videopad to mean that nothing
// is exposed yet.
struct _VornfilmDemux {
    GstElement parent;
    GstPad *sinkpad;
    GstPad *videopad;
    GstPad *audiopad;
    GstAdapter *adapter; // push mode: the file so far
    GstFlowCombiner *flows;
    // Null until the film is loaded. Shared, so a query or seek from an
    // application thread keeps it alive while the element is reset.
    std::shared_ptr<FilmMedia> *media;
    gboolean pull;
    gboolean have_file; // push mode: upstream has ended, the file is whole
    GstSegment segment;
    // Index of the frame the next pass of Loop pushes; at FrameCount() or beyond, the pass ends
    // the stream instead.
    int64_t next_frame;
    uint64_t first_sound; // sample frame the first audio buffer after a seek starts at
    // Set by Reset and Seek, cleared by Loop once the segment event is out, so that new timing
    // goes ahead of the first buffer it applies to.
    gboolean need_segment;
    gboolean sent_tags;
    // Stamped on the segment, end-of-stream and segment-done events, so that an application can
    // tell which seek they answer. Without a seek it is a fresh number from Reset.
    guint32 seqnum;
    guint64 max_pixels;   // the "max-pixels" property
    gboolean transparent; // the "transparent" property
};

// Besides the type function this defines vornfilm_demux_parent_class, through which ChangeState
// and Finalize chain up.
G_DEFINE_TYPE(VornfilmDemux, vornfilm_demux, GST_TYPE_ELEMENT)

namespace {

// Films are read whole; the library counts their bytes in 32 bits.
constexpr guint64 maxFilmBytes = G_MAXUINT32;
// Asked for in each pull. PullFile also takes a buffer shorter than this as the end of the file.
constexpr guint pullBlock = 1 << 20;

GstStaticPadTemplate sinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS(VORNFILM_FILM_CAPS));
// Static caps are text: the largest side spelled out, checked against the rule.
static_assert(vornfilm::host::kLargestShownSide == 16384, "the video caps' sides");
// The caps set in ExposeFilm have to fall within these. The top rate of 1000/1 is a film with a
// period of 1 ms.
GstStaticPadTemplate videoTemplate = GST_STATIC_PAD_TEMPLATE(
    "video", GST_PAD_SRC, GST_PAD_SOMETIMES,
    GST_STATIC_CAPS("video/x-raw, format = (string) { BGRx, BGRA }, width = (int) [ 1, 16384 ], "
                    "height = (int) [ 1, 16384 ], framerate = (fraction) [ 0/1, 1000/1 ], "
                    "pixel-aspect-ratio = (fraction) 1/1"));
GstStaticPadTemplate audioTemplate =
    GST_STATIC_PAD_TEMPLATE("audio", GST_PAD_SRC, GST_PAD_SOMETIMES,
                            GST_STATIC_CAPS("audio/x-raw, format = (string) S16LE, rate = (int) 44100, "
                                            "channels = (int) 2, layout = (string) interleaved, "
                                            "channel-mask = (bitmask) 0x3"));

VornfilmDemux *Self(GstObject *parent) {
    return VORNFILM_DEMUX(parent);
}

// Only the copy is made under the lock. The counted reference then keeps the film alive for the
// caller, even if Reset drops the element's own in the meantime.
std::shared_ptr<FilmMedia> CurrentMedia(VornfilmDemux *self) {
    GST_OBJECT_LOCK(self);
    std::shared_ptr<FilmMedia> media = *self->media;
    GST_OBJECT_UNLOCK(self);
    return media;
}

void Loop(gpointer data);
gboolean SourceQuery(GstPad *pad, GstObject *parent, GstQuery *query);
gboolean SourceEvent(GstPad *pad, GstObject *parent, GstEvent *event);

// Takes over the caller's reference to the event: each pad gets one of its own and the original is
// dropped, so the event is also freed when no pad exists yet.
void PushToSources(VornfilmDemux *self, GstEvent *event) {
    if (self->videopad) gst_pad_push_event(self->videopad, gst_event_ref(event));
    if (self->audiopad) gst_pad_push_event(self->audiopad, gst_event_ref(event));
    gst_event_unref(event);
}

// Widened before the multiplication, as nanoseconds soon outgrow 32 bits: 40 ms is 40,000,000 ns,
// and 5 s would already be too many.
uint64_t PeriodNs(const FilmMedia &media) {
    return uint64_t(media.PeriodMs()) * GST_MSECOND;
}

// The start of the frame one past the last is the end of the film.
uint64_t DurationNs(const FilmMedia &media) {
    return media.FrameStartNs(media.FrameCount());
}

// ---- Loading ----------------------------------------------------------------

// The whole file from upstream in pull mode.
GstFlowReturn PullFile(VornfilmDemux *self, std::vector<uint8_t> &bytes) {
    // Each pull starts at the number of bytes held so far. A file of 2.5 MiB comes as two full
    // blocks and a short one, which ends the loop; one of exactly 2 MiB needs a third pull, which
    // returns end of stream. Upstream may not know its size, so the limit is checked here if it
    // does and again on every block.
    gint64 size = -1;
    if (gst_pad_peer_query_duration(self->sinkpad, GST_FORMAT_BYTES, &size) && guint64(size) > maxFilmBytes) {
        GST_ELEMENT_ERROR(self, STREAM, DEMUX, ("The file is too large for a film."), (nullptr));
        return GST_FLOW_ERROR;
    }
    for (;;) {
        GstBuffer *buffer = nullptr;
        GstFlowReturn ret = gst_pad_pull_range(self->sinkpad, bytes.size(), pullBlock, &buffer);
        if (ret == GST_FLOW_EOS) return GST_FLOW_OK;
        if (ret != GST_FLOW_OK) return ret;
        const gsize got = gst_buffer_get_size(buffer);
        if (bytes.size() + got > maxFilmBytes) {
            gst_buffer_unref(buffer);
            GST_ELEMENT_ERROR(self, STREAM, DEMUX, ("The file is too large for a film."), (nullptr));
            return GST_FLOW_ERROR;
        }
        const size_t at = bytes.size();
        bytes.resize(at + got);
        gst_buffer_extract(buffer, 0, bytes.data() + at, got);
        gst_buffer_unref(buffer);
        if (got < pullBlock) return GST_FLOW_OK;
    }
}

// Takes over the caps; the pad belongs to the element once added. The order matters: a pad refuses
// events until it is active, and stream-start has to come before caps. Both events stick to the
// pad, so whatever is linked after the pad is added still receives them.
GstPad *MakeSourcePad(VornfilmDemux *self, GstStaticPadTemplate *templ, GstCaps *caps, const char *name,
                      guint group) {
    GstPad *pad = gst_pad_new_from_static_template(templ, name);
    gst_pad_set_query_function(pad, SourceQuery);
    gst_pad_set_event_function(pad, SourceEvent);
    gst_pad_use_fixed_caps(pad);
    gst_pad_set_active(pad, TRUE);
    gchar *id = gst_pad_create_stream_id(pad, GST_ELEMENT(self), name);
    GstEvent *start = gst_event_new_stream_start(id);
    g_free(id);
    // Pads with the same group id are streams that belong together and are to be played together.
    gst_event_set_group_id(start, group);
    gst_pad_push_event(pad, start);
    gst_pad_set_caps(pad, caps);
    gst_caps_unref(caps);
    gst_element_add_pad(GST_ELEMENT(self), pad);
    gst_flow_combiner_add_pad(self->flows, pad);
    return pad;
}

// Reads the whole file and loads the film. False after posting an error.
gboolean ReadFilm(VornfilmDemux *self) {
    // Called from SinkActivateMode in pull mode and from Loop in push mode. The film is stored
    // only once it has loaded fully, so a failure leaves the media pointer null.
    std::vector<uint8_t> bytes;
    if (self->pull) {
        GstFlowReturn ret = PullFile(self, bytes);
        if (ret != GST_FLOW_OK) {
            // Flushing means the element is being stopped, which is no fault to report, and a
            // plain error has been posted where it arose. Other results have no message yet, so
            // one is posted here.
            if (ret != GST_FLOW_FLUSHING && ret != GST_FLOW_ERROR) GST_ELEMENT_FLOW_ERROR(self, ret);
            return FALSE;
        }
    } else {
        const gsize size = gst_adapter_available(self->adapter);
        // The adapter holds a list of buffers while the loader takes one block, so the bytes are
        // joined here and the adapter is emptied rather than holding a second copy during loading.
        bytes.resize(size);
        gst_adapter_copy(self->adapter, bytes.data(), 0, size);
        gst_adapter_clear(self->adapter);
    }
    std::string reason;
    std::unique_ptr<FilmMedia> media =
        FilmMedia::Load(bytes, self->max_pixels, "the element's max-pixels property", reason);
    if (!media) {
        GST_ELEMENT_ERROR(self, STREAM, DEMUX, ("Not a film that can be played."), ("%s", reason.c_str()));
        return FALSE;
    }
    // Load has accepted the size by now, so this only warns. With a limit of 1,000,000, a film of
    // 1280 x 1024 has 1,310,720 pixels and is warned about; a limit of 0 turns the check off. The
    // product is taken in 64 bits so that it cannot wrap.
    if (self->max_pixels != 0 && guint64(media->Width()) * guint64(media->Height()) > self->max_pixels)
        GST_ELEMENT_WARNING(self, STREAM, DEMUX, ("The film's frames are very large."),
                            ("%d x %d pixels, over the max-pixels limit of %" G_GUINT64_FORMAT,
                             media->Width(), media->Height(), self->max_pixels));
    // Queries and seeks may be copying the pointer in CurrentMedia at this moment, so it is
    // replaced under the same lock.
    GST_OBJECT_LOCK(self);
    *self->media = std::move(media);
    GST_OBJECT_UNLOCK(self);
    return TRUE;
}

// Exposes the loaded film's pads, with its soundtrack where it can be rendered.
void ExposeFilm(VornfilmDemux *self) {
    // Runs on the task, once after each Reset. The soundtrack is rendered before any pad is made,
    // because whether there is an audio pad depends on the outcome; a failure costs the sound and
    // not the film.
    std::string reason;
    FilmMedia &media = **self->media;
    bool sound = media.HasSoundtrack();
    if (sound && !media.RenderSoundtrack(reason)) {
        GST_ELEMENT_WARNING(self, STREAM, DECODE, ("The film plays without sound."), ("%s", reason.c_str()));
        sound = false;
    }
    const FilmMedia &film = media;
    const guint group = gst_util_group_id_next();

    GstVideoInfo video;
    if (self->transparent && !film.HasSeeThrough())
        GST_ELEMENT_WARNING(self, STREAM, DECODE, ("The film has no see-through pixels."),
                            ("a %d-bit film's pixels are colours, with no palette entry kept for see-through "
                             "ones: every pixel is opaque",
                             film.BitsPerPixel()));
    // This call resets the whole info structure, so the frame rate can only be filled in after it.
    gst_video_info_set_format(&video, self->transparent ? GST_VIDEO_FORMAT_BGRA : GST_VIDEO_FORMAT_BGRx,
                              guint(film.Width()), guint(film.Height()));
    // Frames per second are 1000 / period, in lowest terms. A period of 40 ms has the common
    // divisor 40 and gives 25/1; 70 ms has 10 and gives 100/7, which no whole number could
    // express.
    gint num = 1000, den = film.PeriodMs();
    const gint common = gint(std::gcd(num, den));
    video.fps_n = num / common;
    video.fps_d = den / common;
    self->videopad = MakeSourcePad(self, &videoTemplate, gst_video_info_to_caps(&video), "video", group);
    if (sound) {
        GstAudioInfo audio;
        GstAudioChannelPosition positions[] = {GST_AUDIO_CHANNEL_POSITION_FRONT_LEFT,
                                               GST_AUDIO_CHANNEL_POSITION_FRONT_RIGHT};
        gst_audio_info_set_format(&audio, GST_AUDIO_FORMAT_S16LE, gint(vornfilm::host::soundRate),
                                  gint(vornfilm::host::soundChannels), positions);
        self->audiopad = MakeSourcePad(self, &audioTemplate, gst_audio_info_to_caps(&audio), "audio", group);
    }
    // Tells players that the set of pads is complete, so that they do not go on waiting for an
    // audio pad when the film plays without sound.
    gst_element_no_more_pads(GST_ELEMENT(self));
    self->segment.duration = DurationNs(film);
}

// Loop calls this once per loaded film, after the segment event, since tags follow caps and
// segment in a stream. The container's tags go to both pads, each codec tag only to the pad it
// describes.
void SendTags(VornfilmDemux *self) {
    const FilmMedia &film = **self->media;
    GstTagList *global = gst_tag_list_new(GST_TAG_CONTAINER_FORMAT, "vornfilm film", GST_TAG_DURATION,
                                          DurationNs(film), nullptr);
    gst_tag_list_set_scope(global, GST_TAG_SCOPE_GLOBAL);
    PushToSources(self, gst_event_new_tag(global));
    const std::string codec =
        "vornfilm LZW frames, " + std::to_string(film.BitsPerPixel()) + " bits per pixel";
    gst_pad_push_event(self->videopad,
                       gst_event_new_tag(gst_tag_list_new(GST_TAG_VIDEO_CODEC, codec.c_str(), nullptr)));
    if (self->audiopad)
        gst_pad_push_event(self->audiopad, gst_event_new_tag(gst_tag_list_new(
                                               GST_TAG_AUDIO_CODEC, "vornfilm soundtrack", nullptr)));
}

// ---- Streaming --------------------------------------------------------------

GstFlowReturn PushVideo(VornfilmDemux *self, int64_t frame) {
    // Loop has checked that the frame is below FrameCount(). The buffer is owned here until
    // gst_pad_push takes it, so the failure path has to release it.
    FilmMedia &film = **self->media;
    // Both formats use 4 bytes a pixel, and rows follow each other without padding, as GStreamer
    // assumes for a buffer with no layout of its own: a width of 320 gives 1280 bytes a row.
    const gsize stride = gsize(film.Width()) * 4;
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, stride * gsize(film.Height()), nullptr);
    if (!buffer) return GST_FLOW_ERROR;
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    const bool drawn = film.DrawFrame(int32_t(frame), map.data, stride, self->transparent);
    gst_buffer_unmap(buffer, &map);
    if (!drawn) {
        gst_buffer_unref(buffer);
        GST_ELEMENT_ERROR(self, STREAM, DECODE, ("Frame %" G_GINT64_FORMAT " cannot be drawn.", frame),
                          (nullptr));
        return GST_FLOW_ERROR;
    }
    GST_BUFFER_PTS(buffer) = film.FrameStartNs(frame);
    GST_BUFFER_DURATION(buffer) = PeriodNs(film);
    GST_BUFFER_OFFSET(buffer) = guint64(frame);
    GST_BUFFER_OFFSET_END(buffer) = guint64(frame) + 1;
    return gst_pad_push(self->videopad, buffer);
}

// The end of one frame's span is the start of the next one's, so consecutive buffers neither
// overlap nor leave a gap. After an accurate seek first_sound cuts the first span: with a span of
// 1764 to 3528 and first_sound at 2000, 1528 sample frames are sent, which are 6112 bytes of
// 16-bit stereo.
GstFlowReturn PushAudio(VornfilmDemux *self, int64_t frame) {
    const FilmMedia &film = **self->media;
    const uint64_t begin = std::max(film.SoundFrameAt(frame), self->first_sound);
    const uint64_t end = film.SoundFrameAt(frame + 1);
    // An empty span is no failure. It occurs, for example, when a seek close to the end of a frame
    // rounds first_sound up to where the next frame's sound begins.
    if (end <= begin) return GST_FLOW_OK;
    const gsize bytes = gsize(end - begin) * vornfilm::host::soundChannels * sizeof(int16_t);
    GstBuffer *buffer = gst_buffer_new_allocate(nullptr, bytes, nullptr);
    if (!buffer) return GST_FLOW_ERROR;
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    film.CopySound(begin, end, reinterpret_cast<int16_t *>(map.data));
    gst_buffer_unmap(buffer, &map);
    const guint64 rate = vornfilm::host::soundRate;
    // Both ends are rounded from their sample positions and the duration is their difference, so
    // rounding errors never add up and each buffer ends where the next begins. Sample frame 1
    // starts at 22676 ns and sample frame 2 at 45351 ns, so the first of them lasts 22675 ns.
    GST_BUFFER_PTS(buffer) = gst_util_uint64_scale_int_round(begin, GST_SECOND, gint(rate));
    GST_BUFFER_DURATION(buffer) =
        gst_util_uint64_scale_int_round(end, GST_SECOND, gint(rate)) - GST_BUFFER_PTS(buffer);
    GST_BUFFER_OFFSET(buffer) = begin;
    GST_BUFFER_OFFSET_END(buffer) = end;
    return gst_pad_push(self->audiopad, buffer);
}

// Stops the task after a flow return that ends streaming.
void PauseOn(VornfilmDemux *self, GstFlowReturn ret) {
    // A flushing result matches neither branch below and only pauses the task: a seek or a
    // shutdown is under way, and the seek starts the task again itself.
    GST_DEBUG_OBJECT(self, "pausing: %s", gst_flow_get_name(ret));
    gst_pad_pause_task(self->sinkpad);
    if (ret == GST_FLOW_EOS) {
        // After a segment seek the application wants to seek again without draining the pipeline,
        // so the end is announced as segment-done in place of end of stream. Its position is the
        // segment's stop, or the film's end where no stop is set.
        if (self->segment.flags & GST_SEGMENT_FLAG_SEGMENT) {
            const gint64 stop =
                gint64(self->segment.stop != guint64(-1) ? self->segment.stop : DurationNs(**self->media));
            GstMessage *done = gst_message_new_segment_done(GST_OBJECT(self), GST_FORMAT_TIME, stop);
            gst_message_set_seqnum(done, self->seqnum);
            gst_element_post_message(GST_ELEMENT(self), done);
            GstEvent *event = gst_event_new_segment_done(GST_FORMAT_TIME, stop);
            gst_event_set_seqnum(event, self->seqnum);
            PushToSources(self, event);
        } else {
            GstEvent *eos = gst_event_new_eos();
            gst_event_set_seqnum(eos, self->seqnum);
            PushToSources(self, eos);
        }
    } else if (ret == GST_FLOW_NOT_LINKED || ret < GST_FLOW_EOS) {
        GST_ELEMENT_FLOW_ERROR(self, ret);
        // Downstream gets an end of stream after an error as well, so that it does not wait for
        // data that will not come.
        GstEvent *eos = gst_event_new_eos();
        gst_event_set_seqnum(eos, self->seqnum);
        PushToSources(self, eos);
    }
}

// GStreamer calls this again and again until the task is paused, and holds the sink pad's stream
// lock during each pass. Seek takes that lock to get between two passes, so the streaming fields
// need no lock of their own here.
void Loop(gpointer data) {
    VornfilmDemux *self = VORNFILM_DEMUX(data);
    if (!*self->media && !ReadFilm(self)) {
        gst_pad_pause_task(self->sinkpad);
        return;
    }
    if (!self->videopad) ExposeFilm(self);
    const FilmMedia &film = **self->media;
    // A segment must reach each pad before its buffers, and again after a seek, since it tells
    // downstream how timestamps map to playing time.
    if (self->need_segment) {
        GstEvent *segment = gst_event_new_segment(&self->segment);
        gst_event_set_seqnum(segment, self->seqnum);
        PushToSources(self, segment);
        self->need_segment = FALSE;
        if (!self->sent_tags) SendTags(self);
        self->sent_tags = TRUE;
    }
    const int64_t frame = self->next_frame;
    // The stop is exclusive. With a period of 40 ms and a stop at 100 ms, the frames at 0, 40 and
    // 80 ms are pushed and the one at 120 ms ends the stream.
    if (frame >= film.FrameCount() ||
        (self->segment.stop != guint64(-1) && film.FrameStartNs(frame) >= self->segment.stop)) {
        PauseOn(self, GST_FLOW_EOS);
        return;
    }
    self->segment.position = film.FrameStartNs(frame);
    // The combiner weighs both pads' results, so a film goes on playing when only its picture or
    // only its sound is linked. It reports not-linked only when no pad is.
    GstFlowReturn ret =
        gst_flow_combiner_update_pad_flow(self->flows, self->videopad, PushVideo(self, frame));
    if (self->audiopad && ret == GST_FLOW_OK)
        ret = gst_flow_combiner_update_pad_flow(self->flows, self->audiopad, PushAudio(self, frame));
    // This may follow a push that a flushing seek has interrupted. It cannot overwrite the seek's
    // choice of frame, which is written only after this pass has released the stream lock.
    self->next_frame = frame + 1;
    if (ret != GST_FLOW_OK) PauseOn(self, ret);
}

// ---- Seeking and queries ----------------------------------------------------

// Start and stop in time, from time or from frames (every frame is a key frame).
gboolean ToTime(const FilmMedia &film, GstFormat format, gint64 &value) {
    // The value -1 stands for a position that is not set and passes through. Frame numbers beyond
    // the film are held to its end: in a film of 100 frames, 250 becomes the time at which frame
    // 100 would start. Formats other than time and frames are refused.
    if (value == -1 || format == GST_FORMAT_TIME) return TRUE;
    if (format != GST_FORMAT_DEFAULT || value < 0) return FALSE;
    value = gint64(film.FrameStartNs(std::min<gint64>(value, film.FrameCount())));
    return TRUE;
}

// Runs on the thread that sent the event, which stays the caller's to release. All checks that can
// refuse the seek come before the first flush or pause, so a refused seek leaves playback
// undisturbed.
gboolean Seek(VornfilmDemux *self, GstEvent *event) {
    gdouble rate;
    GstFormat format;
    GstSeekFlags flags;
    GstSeekType startType, stopType;
    gint64 start, stop;
    gst_event_parse_seek(event, &rate, &format, &flags, &startType, &start, &stopType, &stop);
    const std::shared_ptr<FilmMedia> media = CurrentMedia(self);
    if (!media || rate <= 0.0) return FALSE; // no backward playback
    if (!ToTime(*media, format, start) || !ToTime(*media, format, stop)) return FALSE;
    const FilmMedia &film = *media;
    const guint32 seqnum = gst_event_get_seqnum(event);
    const gboolean flush = (flags & GST_SEEK_FLAG_FLUSH) != 0;
    // The task may be blocked inside a push. Flush-start makes that push return at once; without a
    // flush the task is only paused and finishes its current frame. Either is needed before the
    // stream lock below can be obtained.
    if (flush) {
        GstEvent *flushing = gst_event_new_flush_start();
        gst_event_set_seqnum(flushing, seqnum);
        PushToSources(self, flushing);
    } else {
        gst_pad_pause_task(self->sinkpad);
    }
    // Once this is held no pass of Loop is running, and none begins until the unlock at the end.
    GST_PAD_STREAM_LOCK(self->sinkpad);
    // The seek is worked out on a copy, starting from the present segment because a start or stop
    // type of "none" keeps the present value.
    GstSegment segment = self->segment;
    gboolean update = FALSE;
    gst_segment_do_seek(&segment, rate, GST_FORMAT_TIME, flags, startType, guint64(start), stopType,
                        guint64(stop), &update);
    const uint64_t period = PeriodNs(film);
    // A target beyond the film is held to its end, which gives a frame equal to the frame count,
    // so that Loop ends the stream at once.
    const uint64_t position = std::min<uint64_t>(segment.position, DurationNs(film));
    int64_t frame = int64_t(position / period);
    const bool onBoundary = position % period == 0;
    // These flags let the seek land on a frame boundary in place of the exact time. Without them
    // the segment keeps the exact start inside the frame, and downstream clips the part of the
    // picture's duration that lies before it.
    if (flags & (GST_SEEK_FLAG_KEY_UNIT | GST_SEEK_FLAG_SNAP_BEFORE | GST_SEEK_FLAG_SNAP_AFTER)) {
        const bool after = (flags & GST_SEEK_FLAG_SNAP_AFTER) != 0;
        const bool before = (flags & GST_SEEK_FLAG_SNAP_BEFORE) != 0;
        // The default is the frame at or before the target. With a period of 40 ms, a target of
        // 130 ms lies 10 ms into frame 3: snapping after gives frame 4, and both flags together,
        // meaning the nearest, give frame 3. At 145 ms, 25 ms in, the nearest is frame 4. A target
        // on a boundary stays put.
        if (!onBoundary && ((after && !before) || (after && before && position % period >= period / 2)))
            ++frame;
        // Start, position and stream time move together; if only the frame changed, downstream
        // would clip or delay the first picture against the old start.
        segment.start = segment.position = segment.time =
            std::min(film.FrameStartNs(frame), DurationNs(film));
        self->first_sound = film.SoundFrameAt(frame);
    } else {
        // An accurate seek: the picture on show at that moment, the sound from that moment.
        self->first_sound =
            std::max(film.SoundFrameAt(frame),
                     gst_util_uint64_scale_int_ceil(position, gint(vornfilm::host::soundRate), GST_SECOND));
    }
    // Sent under the stream lock, so nothing from before the seek can follow it. Downstream
    // refuses data until it arrives, and TRUE makes running time start again from zero.
    if (flush) {
        GstEvent *stopFlushing = gst_event_new_flush_stop(TRUE);
        gst_event_set_seqnum(stopFlushing, seqnum);
        PushToSources(self, stopFlushing);
    }
    // Announces the start of the segment whose end PauseOn reports with segment-done.
    if (flags & GST_SEEK_FLAG_SEGMENT) {
        GstMessage *begin =
            gst_message_new_segment_start(GST_OBJECT(self), GST_FORMAT_TIME, gint64(segment.position));
        gst_message_set_seqnum(begin, seqnum);
        gst_element_post_message(GST_ELEMENT(self), begin);
    }
    self->segment = segment;
    self->seqnum = seqnum;
    self->next_frame = frame;
    // Makes Loop send the new segment ahead of the first frame from the new position.
    self->need_segment = TRUE;
    // Forgets the pads' earlier results; an end of stream or a flush from before the seek would
    // otherwise count towards the next combined result.
    gst_flow_combiner_reset(self->flows);
    // Also resumes a task that is paused, so a seek works after the film has played to its end.
    gst_pad_start_task(self->sinkpad, Loop, self, nullptr);
    GST_PAD_STREAM_UNLOCK(self->sinkpad);
    return TRUE;
}

// Each branch uses up the event: Seek only reads it, so it is released here whether or not the
// seek succeeded.
gboolean SourceEvent(GstPad *pad, GstObject *parent, GstEvent *event) {
    VornfilmDemux *self = Self(parent);
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
        const gboolean done = Seek(self, event);
        gst_event_unref(event);
        return done;
    }
    // Upstream holds nothing the film needs once it is read.
    if (GST_EVENT_TYPE(event) == GST_EVENT_QOS || GST_EVENT_TYPE(event) == GST_EVENT_NAVIGATION ||
        GST_EVENT_TYPE(event) == GST_EVENT_LATENCY || GST_EVENT_TYPE(event) == GST_EVENT_RECONFIGURE) {
        gst_event_unref(event);
        return TRUE;
    }
    return gst_pad_event_default(pad, parent, event);
}

gboolean SourceQuery(GstPad *pad, GstObject *parent, GstQuery *query) {
    VornfilmDemux *self = Self(parent);
    // Held for the whole query, which may come from any thread while the element is being reset.
    // It is null until the film is loaded, and the cases below then answer FALSE.
    const std::shared_ptr<FilmMedia> film = CurrentMedia(self);
    switch (GST_QUERY_TYPE(query)) {
    case GST_QUERY_DURATION: {
        GstFormat format;
        gst_query_parse_duration(query, &format, nullptr);
        if (!film) return FALSE;
        // A length in the default format means frames on a video pad but samples on an audio pad,
        // so frames are reported on the video pad alone.
        if (format == GST_FORMAT_TIME)
            gst_query_set_duration(query, format, gint64(DurationNs(*film)));
        else if (format == GST_FORMAT_DEFAULT && pad == self->videopad)
            gst_query_set_duration(query, format, film->FrameCount());
        else
            return FALSE;
        return TRUE;
    }
    case GST_QUERY_POSITION: {
        GstFormat format;
        gst_query_parse_position(query, &format, nullptr);
        // The position is the start of the frame Loop took up last, or where a seek has landed, so
        // it advances one frame at a time.
        if (!film || format != GST_FORMAT_TIME || self->segment.position == guint64(-1)) return FALSE;
        gst_query_set_position(query, format, gint64(self->segment.position));
        return TRUE;
    }
    case GST_QUERY_SEEKING: {
        GstFormat format;
        gst_query_parse_seeking(query, &format, nullptr, nullptr, nullptr);
        if (!film) return FALSE;
        if (format == GST_FORMAT_TIME)
            gst_query_set_seeking(query, format, TRUE, 0, gint64(DurationNs(*film)));
        else if (format == GST_FORMAT_DEFAULT)
            gst_query_set_seeking(query, format, TRUE, 0, film->FrameCount());
        else
            gst_query_set_seeking(query, format, FALSE, -1, -1);
        return TRUE;
    }
    // Converts between frames and time. Time to frames rounds down to the frame on show: with a
    // period of 40 ms, 130 ms is frame 3.
    case GST_QUERY_CONVERT: {
        GstFormat from, to;
        gint64 value;
        gst_query_parse_convert(query, &from, &value, &to, nullptr);
        if (!film || value < 0) return FALSE;
        gint64 result;
        if (from == to)
            result = value;
        else if (from == GST_FORMAT_DEFAULT && to == GST_FORMAT_TIME)
            result = gint64(film->FrameStartNs(std::min<gint64>(value, film->FrameCount())));
        else if (from == GST_FORMAT_TIME && to == GST_FORMAT_DEFAULT)
            result = value / gint64(PeriodNs(*film));
        else
            return FALSE;
        gst_query_set_convert(query, from, value, to, result);
        return TRUE;
    }
    default:
        return gst_pad_query_default(pad, parent, query);
    }
}

// ---- The sink pad -----------------------------------------------------------

GstFlowReturn SinkChain(GstPad *, GstObject *parent, GstBuffer *buffer) {
    // Only used in push mode. Nothing is parsed here: the bytes pile up in the adapter until end
    // of stream.
    VornfilmDemux *self = Self(parent);
    if (self->have_file) { // a film is read once
        gst_buffer_unref(buffer);
        return GST_FLOW_EOS;
    }
    // The adapter owns the buffer from here on, so the error path below must not release it.
    gst_adapter_push(self->adapter, buffer);
    if (gst_adapter_available(self->adapter) > maxFilmBytes) {
        GST_ELEMENT_ERROR(self, STREAM, DEMUX, ("The file is too large for a film."), (nullptr));
        return GST_FLOW_ERROR;
    }
    return GST_FLOW_OK;
}

gboolean SinkEvent(GstPad *pad, GstObject *parent, GstEvent *event) {
    VornfilmDemux *self = Self(parent);
    switch (GST_EVENT_TYPE(event)) {
    case GST_EVENT_EOS:
        gst_event_unref(event);
        // The file is complete, so the task can start and load it. The flag keeps a second end of
        // stream from starting the task again, and makes SinkChain turn away later buffers.
        if (!self->have_file) {
            self->have_file = TRUE;
            return gst_pad_start_task(self->sinkpad, Loop, self, nullptr);
        }
        return TRUE;
    case GST_EVENT_CAPS:
    case GST_EVENT_SEGMENT:
    case GST_EVENT_STREAM_START:
    case GST_EVENT_FLUSH_START:
    case GST_EVENT_FLUSH_STOP:
        // The element makes its own streams; upstream's byte stream ends here.
        gst_event_unref(event);
        return TRUE;
    default:
        return gst_pad_event_default(pad, parent, event);
    }
}

gboolean SinkActivate(GstPad *pad, GstObject *) {
    GstQuery *query = gst_query_new_scheduling();
    // Pull mode needs an upstream that can deliver any range, since PullFile asks by offset. If
    // the query fails or offers less, the pad falls back to push mode.
    gboolean pull =
        gst_pad_peer_query(pad, query) &&
        gst_query_has_scheduling_mode_with_flags(query, GST_PAD_MODE_PULL, GST_SCHEDULING_FLAG_SEEKABLE);
    gst_query_unref(query);
    return gst_pad_activate_mode(pad, pull ? GST_PAD_MODE_PULL : GST_PAD_MODE_PUSH, TRUE);
}

gboolean SinkActivateMode(GstPad *pad, GstObject *parent, GstPadMode mode, gboolean active) {
    VornfilmDemux *self = Self(parent);
    if (mode == GST_PAD_MODE_PULL) {
        self->pull = active;
        // A refused film fails the activation itself. Posted from the task a
        // moment later, the error could fall in the window where a bin that
        // is trying the element drops its errors, and a player would then
        // wait for pads that never come.
        if (active) return ReadFilm(self) && gst_pad_start_task(pad, Loop, self, nullptr);
    }
    // Stopping waits for the running pass of Loop to finish, so once the pad is inactive no task
    // touches the element. Activation in push mode has nothing to start, because the task waits
    // for end of stream.
    if (!active) return gst_pad_stop_task(pad);
    return mode == GST_PAD_MODE_PUSH || mode == GST_PAD_MODE_PULL;
}

// ---- The element ------------------------------------------------------------

void Reset(VornfilmDemux *self) {
    // Returns the element to the state before any film, keeping only the properties. It must not
    // run beside the task, which uses these fields; ChangeState places its calls accordingly.
    for (GstPad **pad : {&self->videopad, &self->audiopad})
        if (*pad) {
            gst_flow_combiner_remove_pad(self->flows, *pad);
            gst_element_remove_pad(GST_ELEMENT(self), *pad);
            *pad = nullptr;
        }
    // Drops the element's reference only; a query or seek that has copied the pointer keeps the
    // film until it is done.
    GST_OBJECT_LOCK(self);
    self->media->reset();
    GST_OBJECT_UNLOCK(self);
    gst_adapter_clear(self->adapter);
    gst_segment_init(&self->segment, GST_FORMAT_TIME);
    self->have_file = FALSE;
    self->next_frame = 0;
    self->first_sound = 0;
    self->need_segment = TRUE;
    self->sent_tags = FALSE;
    self->seqnum = gst_util_seqnum_next();
}

GstStateChangeReturn ChangeState(GstElement *element, GstStateChange transition) {
    VornfilmDemux *self = VORNFILM_DEMUX(element);
    // Before chaining up, because the parent class activates the pads in this transition, and in
    // pull mode that already loads the film; a later reset would throw it away.
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) Reset(self);
    const GstStateChangeReturn ret =
        GST_ELEMENT_CLASS(vornfilm_demux_parent_class)->change_state(element, transition);
    // After chaining up, when the parent class has deactivated the pads and the task has stopped.
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) Reset(self);
    return ret;
}

enum { PROP_0, PROP_MAX_PIXELS, PROP_TRANSPARENT };

// The limit is read when the film loads. Transparency is written into the caps by ExposeFilm and
// read again for every frame, so a change in between would make the pixels disagree with the caps;
// both properties are therefore declared as changeable only up to the READY state.
void SetProperty(GObject *object, guint id, const GValue *value, GParamSpec *pspec) {
    if (id == PROP_MAX_PIXELS)
        VORNFILM_DEMUX(object)->max_pixels = g_value_get_uint64(value);
    else if (id == PROP_TRANSPARENT)
        VORNFILM_DEMUX(object)->transparent = g_value_get_boolean(value);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

void GetProperty(GObject *object, guint id, GValue *value, GParamSpec *pspec) {
    if (id == PROP_MAX_PIXELS)
        g_value_set_uint64(value, VORNFILM_DEMUX(object)->max_pixels);
    else if (id == PROP_TRANSPARENT)
        g_value_set_boolean(value, VORNFILM_DEMUX(object)->transparent);
    else
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
}

// Releases what vornfilm_demux_init made. The sink pad belongs to the element and goes with the
// parent class, which is called last because it ends the instance.
void Finalize(GObject *object) {
    VornfilmDemux *self = VORNFILM_DEMUX(object);
    delete self->media;
    g_object_unref(self->adapter);
    gst_flow_combiner_free(self->flows);
    G_OBJECT_CLASS(vornfilm_demux_parent_class)->finalize(object);
}

} // namespace

static void vornfilm_demux_class_init(VornfilmDemuxClass *klass) {
    GST_DEBUG_CATEGORY_INIT(vornfilm_demux_debug, "vornfilmdemux", 0, "vornfilm films");
    GObjectClass *object = G_OBJECT_CLASS(klass);
    object->finalize = Finalize;
    object->set_property = SetProperty;
    object->get_property = GetProperty;
    g_object_class_install_property(
        object, PROP_MAX_PIXELS,
        g_param_spec_uint64(
            "max-pixels", "Largest frame",
            "Pixels a frame may have at display size: a warning above, an error above twice "
            "as many (0: no limit)",
            0, G_MAXUINT64, vornfilm::host::kDefaultMaxPixels,
            GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY)));
    g_object_class_install_property(
        object, PROP_TRANSPARENT,
        g_param_spec_boolean(
            "transparent", "See-through pixels",
            "BGRA frames in which the pixels of the film's see-through palette entry (its entry 0, "
            "where vornfilm make --transparent puts them) have alpha 0; else BGRx",
            FALSE, GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY)));
    GstElementClass *element = GST_ELEMENT_CLASS(klass);
    element->change_state = ChangeState;
    gst_element_class_add_static_pad_template(element, &sinkTemplate);
    gst_element_class_add_static_pad_template(element, &videoTemplate);
    gst_element_class_add_static_pad_template(element, &audioTemplate);
    gst_element_class_set_static_metadata(
        element, "vornfilm film demuxer", "Codec/Demuxer/Video/Audio",
        "Decodes vornfilm films into raw video and their soundtrack into raw audio",
        "the vornfilm developers");
}

static void vornfilm_demux_init(VornfilmDemux *self) {
    self->sinkpad = gst_pad_new_from_static_template(&sinkTemplate, "sink");
    // SinkActivate picks the mode, and GStreamer then calls SinkActivateMode to carry it out.
    gst_pad_set_activate_function(self->sinkpad, SinkActivate);
    gst_pad_set_activatemode_function(self->sinkpad, SinkActivateMode);
    gst_pad_set_chain_function(self->sinkpad, SinkChain);
    gst_pad_set_event_function(self->sinkpad, SinkEvent);
    gst_element_add_pad(GST_ELEMENT(self), self->sinkpad);
    self->adapter = gst_adapter_new();
    self->flows = gst_flow_combiner_new();
    // The pointer object exists for the element's whole life and starts out empty, so code may
    // test *self->media at any time without checking self->media first.
    self->media = new std::shared_ptr<FilmMedia>();
    self->videopad = self->audiopad = nullptr;
    gst_segment_init(&self->segment, GST_FORMAT_TIME);
    self->need_segment = TRUE;
    self->seqnum = gst_util_seqnum_next();
    // GObject does not apply the defaults given in the property descriptions by itself, so these
    // two values have to agree with those in vornfilm_demux_class_init.
    self->max_pixels = vornfilm::host::kDefaultMaxPixels;
    self->transparent = FALSE;
}
