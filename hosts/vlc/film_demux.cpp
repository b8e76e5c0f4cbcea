// The vornfilm demuxer for VLC 3: a film read whole (the library takes a
// film from memory), then each frame as a raw picture and the soundtrack as
// 16-bit stereo samples, rendered once as `vornfilm export x.wav` renders it,
// handed to VLC in time order from wherever a seek put the film.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <vlc_common.h>
#include <vlc_plugin.h>

#include <vlc_aout.h>
#include <vlc_demux.h>

#include "film_media.hpp"
#include "film_probe.hpp"
#include "host/host_rules.hpp"
#include "stream_order.hpp"

using vornfilm::host::FilmMedia;
using vornfilm::vlc::StreamBlock;
using vornfilm::vlc::StreamOrder;

// Open makes this and hands it to demux->p_sys, and Close deletes it. The order says what comes
// next and when; the media supplies its pixels or samples.
struct demux_sys_t {
    std::unique_ptr<FilmMedia> media;
    std::unique_ptr<StreamOrder> order;
    es_out_id_t *video = nullptr;
    es_out_id_t *audio = nullptr; // null: the film plays without sound
};

namespace {

constexpr const char *maxPixelsOption = "vornfilm-max-pixels";
// The bytes a probe looks at; a film whose "ZOLF" lies further on is read
// whole to find out, where the stream can be rewound.
constexpr size_t probeBytes = 64 * 1024;
// The library counts a film's bytes in 32 bits.
constexpr uint64_t maxFilmBytes = std::numeric_limits<uint32_t>::max();

vornfilm::host::ProbeResult Probe(demux_t *demux) {
    const uint8_t *peek = nullptr;
    // Peeking does not move the stream, so a refusal after the probe leaves it untouched for the
    // next demuxer.
    const ssize_t got = vlc_stream_Peek(demux->s, &peek, probeBytes);
    if (got < 8) return vornfilm::host::ProbeResult::NotFilm;
    uint64_t size = 0;
    // A size that is unknown or reported as 0 becomes UINT64_MAX, which ProbeFilm takes as no
    // known end.
    if (vlc_stream_GetSize(demux->s, &size) != VLC_SUCCESS || size == 0) size = UINT64_MAX;
    const uint64_t seen = uint64_t(got);
    return vornfilm::host::ProbeFilm(
        [peek, seen](uint64_t offset, uint32_t count) -> const uint8_t * {
            // The offset is tested first so that the subtraction cannot wrap. With 65536 bytes
            // seen, 8 bytes at offset 65530 give null, as only 6 are left.
            return offset <= seen && count <= seen - offset ? peek + offset : nullptr;
        },
        size);
}

// The whole stream, or false when it holds more than a film can.
bool ReadAll(demux_t *demux, std::vector<uint8_t> &bytes) {
    constexpr size_t block = 1 << 20;
    uint64_t size = 0;
    if (vlc_stream_GetSize(demux->s, &size) == VLC_SUCCESS) {
        if (size > maxFilmBytes) return false;
        // Room for the last read, which finds the end, without growing.
        bytes.reserve(size_t(size) + block);
    }
    for (;;) {
        const size_t at = bytes.size();
        // The stream may give no size, or a wrong one, so the limit is tested again before each
        // block. This bounds the buffer to one block past the limit.
        if (at > maxFilmBytes) return false;
        bytes.resize(at + block);
        const ssize_t got = vlc_stream_Read(demux->s, bytes.data() + at, block);
        bytes.resize(at + size_t(std::max<ssize_t>(got, 0)));
        // A read of zero or less ends the loop, and the bytes read until then are the result if
        // they fit the limit.
        if (got <= 0) return bytes.size() <= maxFilmBytes;
    }
}

int64_t Pts(int64_t us) {
    // VLC keeps timestamp 0 for "no time", so stream time 0 has to become VLC_TS_0.
    return VLC_TS_0 + us;
}

// Draws straight into the block VLC will own. es_out_Send takes the block over, so it is released
// here only when drawing fails.
int SendPicture(demux_t *demux, const StreamBlock &next) {
    demux_sys_t &sys = *demux->p_sys;
    const size_t stride = size_t(sys.media->Width()) * 4;
    block_t *block = block_Alloc(stride * size_t(sys.media->Height()));
    if (!block) return VLC_DEMUXER_EGENERIC;
    if (!sys.media->DrawFrame(int32_t(next.frame), block->p_buffer, stride)) {
        block_Release(block);
        msg_Err(demux, "frame %" PRId64 " cannot be drawn", next.frame);
        return VLC_DEMUXER_EGENERIC;
    }
    block->i_pts = block->i_dts = Pts(next.startUs);
    block->i_length = next.lengthUs;
    // The clock reference goes out before the block it belongs to. That relies on StreamOrder
    // giving pictures and sound in time order, as both move the same clock.
    es_out_SetPCR(demux->out, block->i_pts);
    es_out_Send(demux->out, sys.video, block);
    return VLC_DEMUXER_SUCCESS;
}

int SendSound(demux_t *demux, const StreamBlock &next) {
    demux_sys_t &sys = *demux->p_sys;
    // Counts sample frames, not single samples: 4410 of them in 16-bit stereo take 4410 x 2 x 2 =
    // 17640 bytes.
    const size_t frames = size_t(next.endSample - next.firstSample);
    block_t *block = block_Alloc(frames * vornfilm::host::soundChannels * sizeof(int16_t));
    if (!block) return VLC_DEMUXER_EGENERIC;
    sys.media->CopySound(next.firstSample, next.endSample, reinterpret_cast<int16_t *>(block->p_buffer));
    block->i_pts = block->i_dts = Pts(next.startUs);
    block->i_length = next.lengthUs;
    block->i_nb_samples = unsigned(frames);
    es_out_SetPCR(demux->out, block->i_pts);
    es_out_Send(demux->out, sys.audio, block);
    return VLC_DEMUXER_SUCCESS;
}

// Sends one block a call. StreamOrder keeps the position between calls, so a seek in Control takes
// effect at the next call.
int Demux(demux_t *demux) {
    demux_sys_t &sys = *demux->p_sys;
    const StreamBlock next = sys.order->Next();
    switch (next.kind) {
    case StreamBlock::Kind::Picture:
        return SendPicture(demux, next);
    case StreamBlock::Kind::Sound:
        return SendSound(demux, next);
    case StreamBlock::Kind::End:
        break;
    }
    return VLC_DEMUXER_EOF;
}

// The film and its sound are in memory by now, so seeking moves only the StreamOrder and does not
// touch demux->s. Queries not listed must fail, so that VLC falls back on its defaults.
int Control(demux_t *demux, int query, va_list args) {
    demux_sys_t &sys = *demux->p_sys;
    StreamOrder &order = *sys.order;
    switch (query) {
    case DEMUX_CAN_SEEK:
    case DEMUX_CAN_PAUSE:
    case DEMUX_CAN_CONTROL_PACE:
        *va_arg(args, bool *) = true;
        return VLC_SUCCESS;
    // There is nothing to stop here: blocks are made only when VLC calls Demux.
    case DEMUX_SET_PAUSE_STATE:
        return VLC_SUCCESS;
    // The option is in milliseconds and VLC wants microseconds: 300 becomes 300000.
    case DEMUX_GET_PTS_DELAY:
        *va_arg(args, int64_t *) = INT64_C(1000) * var_InheritInteger(demux, "file-caching");
        return VLC_SUCCESS;
    case DEMUX_GET_LENGTH:
        *va_arg(args, int64_t *) = order.DurationUs();
        return VLC_SUCCESS;
    case DEMUX_GET_TIME:
        *va_arg(args, int64_t *) = order.PositionUs();
        return VLC_SUCCESS;
    case DEMUX_GET_POSITION: {
        const int64_t duration = order.DurationUs();
        *va_arg(args, double *) = duration > 0 ? double(order.PositionUs()) / double(duration) : 0.0;
        return VLC_SUCCESS;
    }
    case DEMUX_SET_TIME: {
        const int64_t time = va_arg(args, int64_t);
        // Arguments are taken in separate statements because C++ does not fix the order in which a
        // call's arguments are evaluated, and va_arg has to follow the order they were passed in.
        const bool precise = va_arg(args, int) != 0;
        order.Seek(time, precise);
        return VLC_SUCCESS;
    }
    case DEMUX_SET_POSITION: {
        // The position is a fraction of the duration: 0.25 of a film of 8,000,000 us seeks to
        // 2,000,000 us. Clamping keeps the target inside the film.
        const double position = std::clamp(va_arg(args, double), 0.0, 1.0);
        const bool precise = va_arg(args, int) != 0;
        order.Seek(int64_t(position * double(order.DurationUs())), precise);
        return VLC_SUCCESS;
    }
    case DEMUX_GET_FPS:
        *va_arg(args, double *) = 1000.0 / sys.media->PeriodMs();
        return VLC_SUCCESS;
    default:
        return VLC_EGENERIC;
    }
}

void AddStreams(demux_t *demux, bool sound) {
    demux_sys_t &sys = *demux->p_sys;
    const FilmMedia &film = *sys.media;
    es_format_t video;
    es_format_Init(&video, VIDEO_ES, VLC_CODEC_RGB32);
    // Blue, green, red, spare in memory: what the library's bitmaps hold.
    video.video.i_chroma = VLC_CODEC_RGB32;
    // Read as a little-endian word, the bytes blue, green, red, spare put blue lowest, which these
    // masks describe.
    video.video.i_rmask = 0x00ff0000;
    video.video.i_gmask = 0x0000ff00;
    video.video.i_bmask = 0x000000ff;
    video.video.i_width = video.video.i_visible_width = unsigned(film.Width());
    video.video.i_height = video.video.i_visible_height = unsigned(film.Height());
    video.video.i_sar_num = video.video.i_sar_den = 1;
    // The rate is a fraction, 1000 over the period in milliseconds, so it stays exact: a period of
    // 125 gives 1000/125, or 8 frames a second.
    video.video.i_frame_rate = 1000;
    video.video.i_frame_rate_base = unsigned(film.PeriodMs());
    sys.video = es_out_Add(demux->out, &video);
    es_format_Clean(&video);
    if (!sound) return;
    es_format_t audio;
    es_format_Init(&audio, AUDIO_ES, VLC_CODEC_S16L);
    audio.audio.i_format = VLC_CODEC_S16L;
    audio.audio.i_rate = vornfilm::host::soundRate;
    audio.audio.i_channels = vornfilm::host::soundChannels;
    audio.audio.i_physical_channels = AOUT_CHANS_STEREO;
    audio.audio.i_bitspersample = 16;
    audio.audio.i_blockalign = vornfilm::host::soundChannels * 2;
    sys.audio = es_out_Add(demux->out, &audio);
    es_format_Clean(&audio);
}

// Probes, reads the stream whole, loads the film, renders its sound and only then sets up the
// demuxer. Every refusal comes before p_sys is set, so a failed Open leaves nothing for Close to
// free.
int Open(vlc_object_t *object) {
    demux_t *demux = reinterpret_cast<demux_t *>(object);
    const vornfilm::host::ProbeResult probe = Probe(demux);
    bool rewind = false;
    // A user who names this demuxer overrides the probe, and the library then decides alone.
    if (probe == vornfilm::host::ProbeResult::NotFilm && !demux->obj.force) return VLC_EGENERIC;
    if (probe != vornfilm::host::ProbeResult::Certain) {
        // Reading the whole stream to find out is only for one that can be
        // handed back to the next demuxer as it was.
        bool seekable = false;
        if (!demux->obj.force &&
            (vlc_stream_Control(demux->s, STREAM_CAN_SEEK, &seekable) != VLC_SUCCESS || !seekable))
            return VLC_EGENERIC;
        // A forced open does not rewind and reports failure as an error; a merely likely film that
        // fails is given back quietly with a debug message.
        rewind = !demux->obj.force;
    }
    std::vector<uint8_t> bytes;
    // Stands as the reason when ReadAll returns false, since Load is then not called to give its
    // own.
    std::string reason = "the file is too large for a film";
    std::unique_ptr<FilmMedia> media;
    if (ReadAll(demux, bytes)) {
        const int64_t maxPixels = var_InheritInteger(demux, maxPixelsOption);
        // A negative limit counts as 0, which means no limit; cast as it is, it would become a
        // huge unsigned number.
        media = FilmMedia::Load(bytes, uint64_t(std::max<int64_t>(maxPixels, 0)),
                                std::string("--") + maxPixelsOption, reason);
        // Load has already refused frames over twice the limit, so this warns of those between the
        // limit and twice the limit.
        if (media && maxPixels > 0 &&
            uint64_t(media->Width()) * uint64_t(media->Height()) > uint64_t(maxPixels))
            msg_Warn(demux, "frames of %d x %d pixels are over the limit of %" PRId64 " (--%s)",
                     media->Width(), media->Height(), maxPixels, maxPixelsOption);
    }
    if (!media) {
        if (rewind) {
            if (vlc_stream_Seek(demux->s, 0) != VLC_SUCCESS) msg_Err(demux, "the stream cannot be rewound");
            msg_Dbg(demux, "not a film: %s", reason.c_str());
        } else {
            msg_Err(demux, "not a film that can be played: %s", reason.c_str());
        }
        return VLC_EGENERIC;
    }
    bool sound = media->HasSoundtrack();
    // Sound that cannot be rendered does not stop the film: it opens with pictures only, and no
    // audio stream is added.
    if (sound && !media->RenderSoundtrack(reason)) {
        msg_Warn(demux, "the film plays without sound: %s", reason.c_str());
        sound = false;
    }
    auto sys = std::make_unique<demux_sys_t>();
    // Built before the media is moved into sys, because it takes the frame count and period from
    // it. A sample rate of 0 stands for a film without sound.
    sys->order = std::make_unique<StreamOrder>(media->FrameCount(), media->PeriodMs(),
                                               sound ? vornfilm::host::soundRate : 0);
    sys->media = std::move(media);
    // From here p_sys owns the state, and AddStreams reads it from there, so this has to come
    // first.
    demux->p_sys = sys.release();
    AddStreams(demux, sound);
    demux->pf_demux = Demux;
    demux->pf_control = Control;
    return VLC_SUCCESS;
}

void Close(vlc_object_t *object) {
    demux_t *demux = reinterpret_cast<demux_t *>(object);
    // Deleting the state also destroys the FilmMedia, which frees its bitmap, device context and
    // rendered sound.
    delete demux->p_sys;
}

} // namespace

// clang-format off
vlc_module_begin()
    set_shortname("vornfilm")
    set_description("vornfilm animation films")
    set_category(CAT_INPUT)
    set_subcategory(SUBCAT_INPUT_DEMUX)
    set_capability("demux", 150)
    set_callbacks(Open, Close)
    add_shortcut("vornfilm")
    add_integer_with_range(maxPixelsOption, int64_t(vornfilm::host::kDefaultMaxPixels), 0,
                           std::numeric_limits<int64_t>::max(), "Largest frame",
                           "Frames of more pixels than this earn a warning, of more than twice as many an "
                           "error (0: no limit)", true)
vlc_module_end()
