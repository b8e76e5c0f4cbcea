// The writer's soundtrack chunks: "SOUN" (a chunk area holding one sound
// table) and "DIR1" (one frame record per frame, listing its sound events).
#include <vornfilm/writer.hpp>

#include <vornfilm/film_format.hpp>

#include <string>

#include "writer/byte_writer.hpp"

namespace vornfilm {
namespace {

using detail::PutLE16;
using detail::PutLE32;

constexpr uint32_t kVidcFormat = format::kFormatVidc;
constexpr uint32_t kAdpcmFormat = format::kFormatAdpcm;
constexpr uint32_t kFormatOffsetsFrom = format::kFormatOffsetsFrom;
// BuildSoundChunkData writes an entry as four 32-bit words and BuildEventChunkData does the same
// for an event, so both sizes here have to be 16 or the offsets and record lengths would not match
// the data.
constexpr size_t kEntryBytes = format::kTableEntryBytes;
constexpr size_t kEventBytes = format::kEventBytes;

std::string Which(size_t index) {
    return "sound " + std::to_string(index);
}

// One sound's sample data as the table stores it, with its dataLength (bytes
// for VIDC and PCM, samples for ADPCM) and its "WAV3" format.
struct EncodedSound {
    std::vector<uint8_t> data;
    uint32_t dataLength = 0;
    uint32_t format = 0;
};

EncodedSound Encode(const SoundSource &source, size_t index) {
    EncodedSound out;
    if (source.samples.size() > UINT32_MAX || source.pcmBytes.size() > UINT32_MAX)
        throw WriterError(Which(index) + " is too long");
    switch (source.kind) {
    case SoundKind::Vidc:
        out.data = EncodeVidc(source.samples);
        out.dataLength = static_cast<uint32_t>(source.samples.size());
        out.format = kVidcFormat;
        break;
    case SoundKind::Adpcm:
        out.data = EncodeAdpcm(source.samples);
        out.dataLength = static_cast<uint32_t>(source.samples.size());
        out.format = kAdpcmFormat;
        break;
    case SoundKind::Pcm:
        if (source.pcmBytes.empty()) {
            for (int16_t s : source.samples)
                PutLE16(out.data, static_cast<uint16_t>(s));
            out.format = 1; // 16-bit mono
        } else {
            // The flags share one field with the VIDC and ADPCM codes, so a value equal to either,
            // or from kFormatOffsetsFrom up, would no longer mean plain PCM.
            if (source.formatFlags >= kFormatOffsetsFrom || source.formatFlags == kVidcFormat ||
                source.formatFlags == kAdpcmFormat)
                throw WriterError(Which(index) + ": PCM flags must be below 20 and neither 4 nor 8");
            out.data = source.pcmBytes;
            out.format = source.formatFlags;
        }
        // Two bytes per sample can pass the limit although the sample count did not: 2^31 samples
        // make 2^32 bytes.
        if (out.data.size() > UINT32_MAX) throw WriterError(Which(index) + " is too long");
        out.dataLength = static_cast<uint32_t>(out.data.size());
        break;
    }
    return out;
}

// WAV1 and WAV2 entries get 0 as their format word, so the table's tag alone has to settle the
// kind, and mixed tables are possible only as WAV3.
void CheckKind(SoundTableForm form, const SoundSource &source, size_t index) {
    if (form == SoundTableForm::Wav1 && source.kind != SoundKind::Vidc)
        throw WriterError(Which(index) + ": a WAV1 table holds VIDC sounds only");
    if (form == SoundTableForm::Wav2 && source.kind != SoundKind::Adpcm)
        throw WriterError(Which(index) + ": a WAV2 table holds ADPCM sounds only");
}

int32_t RateField(SoundTableForm form, uint32_t sampleRate, size_t index) {
    // WAV3 stores the rate in Hz, 0 included. The other forms store a logarithmic code, and 0 has
    // no logarithm.
    if (form == SoundTableForm::Wav3) return static_cast<int32_t>(sampleRate);
    if (sampleRate == 0) throw WriterError(Which(index) + ": a logarithmic rate cannot be 0 Hz");
    return RateToLogCode(sampleRate);
}

const char *TableTag(SoundTableForm form) {
    switch (form) {
    case SoundTableForm::Wav1:
        return format::TableFormName(format::TableForm::Wav1);
    case SoundTableForm::Wav2:
        return format::TableFormName(format::TableForm::Wav2);
    case SoundTableForm::Wav3:
        break;
    }
    return format::TableFormName(format::TableForm::Wav3);
}

} // namespace

std::vector<uint8_t> BuildSoundChunkData(const Soundtrack &track) {
    if (track.sounds.size() > (INT32_MAX - 4) / kEntryBytes) throw WriterError("too many sounds");
    std::vector<EncodedSound> sounds;
    // All sounds are encoded before the table is written, because an entry's offset depends on the
    // encoded sizes of the sounds before it.
    for (size_t i = 0; i < track.sounds.size(); ++i) {
        CheckKind(track.form, track.sounds[i], i);
        sounds.push_back(Encode(track.sounds[i], i));
    }
    // Sample data follows the table, each sound's at an offset from the
    // table's first byte.
    uint64_t offset = format::kTableCountBytes + kEntryBytes * sounds.size();
    std::vector<uint8_t> table;
    PutLE32(table, static_cast<uint32_t>(sounds.size()));
    for (size_t i = 0; i < sounds.size(); ++i) {
        // The offset is 64 bits wide, so the sum cannot wrap before the test. The 64 spare bytes
        // leave room for the chunk headers and fill added around the table.
        if (offset + sounds[i].data.size() > UINT32_MAX - 64) throw WriterError("sound table too large");
        // With two PCM sounds of 2000 samples each the table takes 4 + 2 * 16 = 36 bytes, so the
        // offsets are 36 and 4036.
        PutLE32(table, static_cast<uint32_t>(offset));
        PutLE32(table, sounds[i].dataLength);
        PutLE32(table, static_cast<uint32_t>(RateField(track.form, track.sounds[i].sampleRate, i)));
        PutLE32(table, track.form == SoundTableForm::Wav3 ? sounds[i].format : 0);
        offset += sounds[i].data.size();
    }
    for (const EncodedSound &sound : sounds)
        table.insert(table.end(), sound.data.begin(), sound.data.end());
    std::vector<uint8_t> area;
    area.reserve(table.size() + 12);
    detail::AppendChunk(area, TableTag(track.form), table);
    return area;
}

std::vector<uint8_t> BuildEventChunkData(const Soundtrack &track, size_t frameCount) {
    if (track.frameEvents.size() > frameCount)
        throw WriterError("events for " + std::to_string(track.frameEvents.size()) + " frames in a film of " +
                          std::to_string(frameCount));
    std::vector<uint8_t> data;
    // Every film frame gets a record, even past the end of frameEvents; one without events is just
    // its two length words.
    for (size_t frame = 0; frame < frameCount; ++frame) {
        static const std::vector<SoundEvent> kNone;
        const std::vector<SoundEvent> &events =
            frame < track.frameEvents.size() ? track.frameEvents[frame] : kNone;
        if (events.size() > (INT32_MAX - 8) / kEventBytes) throw WriterError("too many events in one frame");
        const auto recordLength =
            static_cast<uint32_t>(kEventBytes * events.size() + format::kRecordFrameBytes);
        // The same length stands at both ends of the record and covers both copies: one event
        // gives 4 + 16 + 4 = 24.
        PutLE32(data, recordLength);
        for (const SoundEvent &event : events) {
            const std::string where = "frame " + std::to_string(frame) + ": ";
            if (event.sound >= track.sounds.size())
                throw WriterError(where + "sound number " + std::to_string(event.sound) + " out of range");
            if (event.pan < -127) throw WriterError(where + "pan must be -127 to 127");
            if (event.volume < 0 || event.volume > 127) throw WriterError(where + "volume must be 0 to 127");
            // The sound number sits in the low bits and the pan in the top byte as a signed byte:
            // sound 2 with pan -90 becomes 0xA6000002.
            PutLE32(data,
                    uint32_t{event.sound} | (static_cast<uint32_t>(static_cast<uint8_t>(event.pan)) << 24));
            PutLE32(data, static_cast<uint32_t>(event.volume + format::kEventVolumeBias));
            // A rate of 0 is written as 0 and kept away from RateToLogCode, since it has no
            // logarithm.
            PutLE32(data, static_cast<uint32_t>(event.rateHz == 0 ? 0 : RateToLogCode(event.rateHz)));
            PutLE32(data, static_cast<uint32_t>(event.duration));
        }
        PutLE32(data, recordLength);
        if (data.size() > UINT32_MAX - 64) throw WriterError("event data too large");
    }
    return data;
}

// Puts the two chunks on the description, where WriteFilm places them between palette and body. A
// second call adds another pair rather than replacing the first. The frameCount given must be the
// number of frames later passed to WriteFilm, which does not compare them.
void AddSoundtrack(FilmDescription &film, const Soundtrack &track, size_t frameCount) {
    film.extraChunks.push_back({format::TagTextOf(format::kTagSoun).c_str(), BuildSoundChunkData(track)});
    film.extraChunks.push_back(
        {format::TagTextOf(format::kTagDir1).c_str(), BuildEventChunkData(track, frameCount)});
}

} // namespace vornfilm
