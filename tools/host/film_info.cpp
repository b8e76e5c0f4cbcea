/*
 * Renders a FilmSummary as aligned text or as a JSON document. FilmInfoText gathers the summary
 * from raw bytes and passes it to FormatFilmInfo, which hands it to Json or Text. Both list the
 * chunks first and stop after the refusal when the film does not load, so the remaining figures
 * are reported for loadable films only. A figure added to one form has to be added to the other by
 * hand.
 */
#include "host/film_info.hpp"

#include <cstdio>
#include <string_view>

#include <nlohmann/json.hpp>

#include <vornfilm/film_format.hpp>

#include "host/film_summary.hpp"

namespace vornfilm::cli {
namespace {

// Measures with a null buffer, then prints into a string of that length. The arguments pass
// through C varargs, so each must match its specifier exactly: strings go in as c_str(), 64-bit
// values cast to long long.
std::string Format(const char *format, auto... args) {
    const int length = std::snprintf(nullptr, 0, format, args...);
    std::string text(size_t(length > 0 ? length : 0), '\0');
    // The extra byte is for snprintf's terminator, which lands on the string's own closing zero. A
    // failed measurement leaves the text empty.
    std::snprintf(text.data(), text.size() + 1, format, args...);
    return text;
}

// Tags are shown as they stand in the file, with bytes that are not printable as '?'.
std::string PrintableTag(std::string_view tag) {
    std::string shown(tag);
    // Bytes from 0x80 up are caught either way: where char is signed they are negative and fall
    // below 0x20, where it is unsigned they exceed 0x7E.
    for (char &c : shown)
        if (c < 0x20 || c > 0x7E) c = '?';
    return shown;
}

// An event may name a sound that the film does not hold; it gets rate 0 instead of an index past
// the end.
uint32_t SoundRate(const FilmSummary &s, uint16_t sound) {
    return sound < s.sounds.size() ? s.sounds[sound].rate : 0;
}

// One event in plain units, its stored words in brackets.
std::string EventLine(const FilmSummary &s, const EventSummary &e) {
    std::string line = Format("  frame %-6u sound %-4u", e.frame, unsigned(e.sound));
    if (e.sound >= s.sounds.size()) line += "(none) ";
    // The code is widened to 64 bits before the bias is taken off, so an extreme stored value
    // cannot overflow.
    line += Format("volume %lld (%d)  pan %d  ",
                   static_cast<long long>(int64_t{e.volumeCode} - format::kEventVolumeBias), e.volumeCode,
                   int(e.pan));
    // Code 0 stands for the sound's own rate, so there is no rate to convert and no semitone shift
    // to show.
    if (e.pitchCode == 0)
        line += "rate own (0)";
    else
        line += Format("rate %u Hz (%d), %+d semitones", LogRateHz(e.pitchCode), e.pitchCode,
                       EventPitch(e.pitchCode, SoundRate(s, e.sound)));
    // 255 means the whole sound; other values count twentieths of a second, so 30 prints as 1.50
    // s.
    if (e.duration == 255)
        line += "  duration whole (255)";
    else
        line += Format("  duration %.2f s (%d)", e.duration / 20.0, e.duration);
    if (!e.Plays()) line += Format("  skipped (bits 0x%02x)", unsigned(e.bits));
    return line + "\n";
}

std::string Text(const FilmSummary &s, bool events) {
    std::string out;
    // Pads labels to 14 columns so that the values line up. The label is copied into a std::string
    // because a string_view need not end in the zero that %s looks for.
    auto line = [&out](std::string_view label, const std::string &value) {
        out += Format("%-14s", std::string(label).c_str()) + value + "\n";
    };
    line("file size", Format("%llu bytes", static_cast<unsigned long long>(s.fileSize)));
    line("chunks", std::to_string(s.chunks.size()));
    for (const ChunkInfo &c : s.chunks)
        out += Format("  %-4s  offset %-10u size %u\n", PrintableTag(c.tag).c_str(), c.offset, c.dataSize);
    // The chunk list above is printed even for a refused film, where it may help to show what is
    // wrong.
    if (!s.loadable) {
        line("status", s.refusal);
        return out;
    }
    line("status", "loads");
    line("frames", std::to_string(s.frameCount));
    line("frame period", Format("%d ms (%.3f fps)", s.framePeriod, FramesPerSecond(s.framePeriod)));
    line("duration", Format("%.3f s", double(DurationMs(s)) / 1000.0));
    line("pixel size", Format("%d x %d", s.frameWidth, s.frameHeight));
    line("display size", Format("%d x %d", s.displayWidth, s.displayHeight));
    line("depth", Format("%d bits per pixel", s.bitsPerPixel));
    line("shifts", Format("x %d, y %d", s.xShift, s.yShift));
    line("palette", Format("%u colours; entry 0 = 0x%08x, entry 1 = 0x%08x", s.paletteColours,
                           s.paletteEntry0, s.paletteEntry1));
    line("body flags", Format("bit 2 = %u, bit 3 = %u", s.bodyFlagBit2, s.bodyFlagBit3));
    line("sounds", s.soundTable.empty() ? std::string("none")
                                        : Format("%zu (%s table)", s.sounds.size(), s.soundTable.c_str()));
    for (size_t i = 0; i < s.sounds.size(); ++i) {
        const SoundSummary &snd = s.sounds[i];
        out += Format("  %-3zu %-5s %6u Hz %9llu samples %8.3f s  %u-bit %s\n", i, snd.kind.c_str(), snd.rate,
                      static_cast<unsigned long long>(snd.samples), snd.seconds, snd.bitsPerSample,
                      snd.channels == 2 ? "stereo" : "mono");
    }
    line("soundtrack", s.hasSoundtrack ? Format("%u frames with events, %u events", s.eventFrames, s.events)
                                       : std::string("none"));
    // Not tied to hasSoundtrack: an empty list simply prints nothing.
    if (events)
        for (const EventSummary &e : s.eventList)
            out += EventLine(s, e);
    // An empty damagedFrames means "none damaged" only if the frames were checked, so without
    // verification the line is left out altogether.
    if (s.verified) {
        line("verified", Format("%d frames, ", s.frameCount) +
                             (s.damagedFrames.empty() ? std::string("none damaged")
                                                      : Format("%zu damaged", s.damagedFrames.size())));
        for (const FrameFault &f : s.damagedFrames)
            out += Format("  frame %-6d %s\n", f.frame, f.reason.c_str());
    }
    return out;
}

// ordered_json keeps keys in the order of insertion, so moving an assignment here changes the
// layout of the output.
nlohmann::ordered_json Json(const FilmSummary &s) {
    nlohmann::ordered_json j;
    j["file_size"] = s.fileSize;
    // Set as an array up front so that a file without chunks gives [] and not a missing key. The
    // sounds, events and damaged frames below are handled alike.
    j["chunks"] = nlohmann::ordered_json::array();
    for (const ChunkInfo &c : s.chunks)
        j["chunks"].push_back({{"tag", PrintableTag(c.tag)}, {"offset", c.offset}, {"size", c.dataSize}});
    j["loadable"] = s.loadable;
    // A refused film's document ends with the refusal, so a reader must look at loadable before
    // expecting any later key.
    if (!s.loadable) {
        j["refusal"] = s.refusal;
        return j;
    }
    j["frame_count"] = s.frameCount;
    j["frame_period_ms"] = s.framePeriod;
    j["frame_rate"] = FramesPerSecond(s.framePeriod);
    j["duration_ms"] = DurationMs(s);
    j["pixel_width"] = s.frameWidth;
    j["pixel_height"] = s.frameHeight;
    j["display_width"] = s.displayWidth;
    j["display_height"] = s.displayHeight;
    j["bits_per_pixel"] = s.bitsPerPixel;
    j["x_shift"] = s.xShift;
    j["y_shift"] = s.yShift;
    j["palette_colours"] = s.paletteColours;
    j["palette_entry0"] = s.paletteEntry0;
    j["palette_entry1"] = s.paletteEntry1;
    j["body_flag_bit2"] = s.bodyFlagBit2;
    j["body_flag_bit3"] = s.bodyFlagBit3;
    // Both arms are wrapped in ordered_json because nullptr and a string share no type for the
    // conditional; the same holds for rate_hz and seconds below.
    j["sound_table"] =
        s.soundTable.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(s.soundTable);
    j["sounds"] = nlohmann::ordered_json::array();
    for (const SoundSummary &snd : s.sounds)
        j["sounds"].push_back({{"kind", snd.kind},
                               {"rate", snd.rate},
                               {"samples", snd.samples},
                               {"channels", snd.channels},
                               {"bits_per_sample", snd.bitsPerSample},
                               {"seconds", snd.seconds},
                               {"stored_rate", snd.storedRate},
                               {"format", snd.format},
                               {"format_flags", snd.formatFlags},
                               {"data_offset", snd.dataOffset},
                               {"data_length", snd.dataLength}});
    if (s.hasSoundtrack) {
        j["soundtrack"] = {{"frames_with_events", s.eventFrames}, {"events", s.events}};
        nlohmann::ordered_json list = nlohmann::ordered_json::array();
        for (const EventSummary &e : s.eventList) {
            // The stored codes go out unchanged beside the values worked out from them, so a
            // reader can use either.
            nlohmann::ordered_json event = {{"frame", e.frame},
                                            {"sound", e.sound},
                                            {"bits", e.bits},
                                            {"pan", e.pan},
                                            {"volume_code", e.volumeCode},
                                            {"pitch_code", e.pitchCode},
                                            {"duration", e.duration},
                                            {"plays", e.Plays()},
                                            {"volume", int64_t{e.volumeCode} - format::kEventVolumeBias}};
            // Null marks the sound's own rate, which the text form shows as "rate own".
            event["rate_hz"] = e.pitchCode == 0 ? nlohmann::ordered_json(nullptr)
                                                : nlohmann::ordered_json(LogRateHz(e.pitchCode));
            // Written for code 0 as well, unlike in the text form, which leaves the semitones out
            // there.
            event["pitch"] = EventPitch(e.pitchCode, SoundRate(s, e.sound));
            // Null stands for the whole sound (255); a stored 30 gives 1.5.
            event["seconds"] = e.duration == 255 ? nlohmann::ordered_json(nullptr)
                                                 : nlohmann::ordered_json(e.duration / 20.0);
            list.push_back(std::move(event));
        }
        j["events"] = std::move(list);
    } else
        j["soundtrack"] = nullptr;
    // The key is absent when the frames were not checked, and an empty array when they were and
    // none was damaged.
    if (s.verified) {
        j["damaged_frames"] = nlohmann::ordered_json::array();
        for (const FrameFault &f : s.damagedFrames)
            j["damaged_frames"].push_back({{"frame", f.frame}, {"fault", f.reason}});
    }
    return j;
}

} // namespace

// Leaves events at its default of false, so the text from here has no event lines, while the JSON
// still lists them.
std::string FilmInfoText(std::span<const uint8_t> file, bool json) {
    return FormatFilmInfo(SummariseFilm(file), json);
}

std::string FormatFilmInfo(const FilmSummary &summary, bool json, bool events) {
    // Indents by two spaces and leaves UTF-8 unescaped. With the replace handler, invalid UTF-8 in
    // a string turns into the replacement character; the default handler would throw and lose the
    // whole document.
    if (json)
        return Json(summary).dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
    return Text(summary, events);
}

} // namespace vornfilm::cli
