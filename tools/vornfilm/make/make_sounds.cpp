/*
 * Builds a film's soundtrack from NAME=FILE texts and an optional JSON list of events.
 * MakeSoundtrack has ParseSound read each WAV file and settle its kind, rate and channels, then
 * checks the kinds against the chosen table form. ReadEvents comes last and sorts the events into
 * one list for each frame. Sounds keep the order of the texts, because events refer to them by
 * position.
 */
#include "make/make_sounds.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

#include "formats/json_file.hpp"
#include "formats/wav_file.hpp"
#include "host/media_error.hpp"
#include "system/file_path.hpp"

namespace vornfilm::cli {
namespace {

struct NamedSound {
    std::string name;
    SoundSource source;
};

// The first equals sign ends the name, so the file name may itself contain one. A rate of 0 keeps
// the file's own rate.
NamedSound ParseSound(const std::string &text, uint32_t rate) {
    const size_t equals = text.find('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
        throw InputError("bad --sound '" + text + "': give NAME=FILE.wav or NAME=KIND:FILE.wav");
    NamedSound sound{text.substr(0, equals), {}};
    std::string file = text.substr(equals + 1);
    // Without a known prefix the kind stays pcm and everything after the equals sign is the file
    // name.
    sound.source.kind = SoundKind::Pcm;
    static const std::pair<const char *, SoundKind> kinds[] = {
        {"pcm:", SoundKind::Pcm}, {"vidc:", SoundKind::Vidc}, {"adpcm:", SoundKind::Adpcm}};
    for (const auto &[prefix, kind] : kinds)
        if (file.rfind(prefix, 0) == 0) {
            sound.source.kind = kind;
            file = file.substr(std::string(prefix).size());
        }
    Audio audio = ReadWav(file);
    if (rate != 0) audio = Resample(audio, rate);
    if (sound.source.kind != SoundKind::Pcm && audio.channels > 1) {
        std::fprintf(stderr, "vornfilm: note: %s: a %s sound has one channel, so its %u are mixed to one\n",
                     file.c_str(), sound.source.kind == SoundKind::Vidc ? "vidc" : "adpcm", audio.channels);
        audio = Mono(audio);
    }
    // Taken from audio after any resampling, so it matches the samples that are stored.
    sound.source.sampleRate = audio.rate;
    if (sound.source.kind == SoundKind::Pcm && audio.channels == 2) {
        sound.source.formatFlags = 3; // 16-bit, two channels
        // Two-channel sound goes into pcmBytes instead of samples, low byte first: a sample of -2,
        // or 0xFFFE, becomes FE FF.
        for (int16_t s : audio.samples)
            sound.source.pcmBytes.push_back(uint8_t(s)),
                sound.source.pcmBytes.push_back(uint8_t(uint16_t(s) >> 8));
    } else {
        sound.source.samples = std::move(audio.samples);
    }
    return sound;
}

// A missing key gives fallback without a range check, which lets a caller pass a value outside the
// range as a marker. A key that is present must hold an integer, so 5.0 and "5" are refused. low
// and high have to fit T, or the final cast would change the value.
template <typename T>
T Field(const nlohmann::json &event, size_t index, const char *name, T fallback, long long low,
        long long high) {
    if (!event.contains(name)) return fallback;
    const nlohmann::json &value = event.at(name);
    if (!value.is_number_integer() || value.get<long long>() < low || value.get<long long>() > high)
        throw InputError("event " + std::to_string(index) + ": \"" + name +
                         "\" must be a whole number from " + std::to_string(low) + " to " +
                         std::to_string(high) + ", not " + JsonQuote(value));
    return T(value.get<long long>());
}

// [{"frame": 0, "sound": "NAME" or index, "volume": 127, "pan": 0, "rate": 0, "duration": 255}, ...]
std::vector<std::vector<SoundEvent>> ReadEvents(const std::string &path,
                                                const std::vector<NamedSound> &sounds, size_t frameCount) {
    const nlohmann::json list = ReadJsonFile(path, "event");
    if (!list.is_array()) throw InputError(path + ": give a list of events");
    std::vector<std::vector<SoundEvent>> frames(frameCount);
    try {
        for (size_t index = 0; index < list.size(); ++index) {
            const nlohmann::json &event = list[index];
            if (!event.is_object())
                throw InputError("each event is an object such as {\"frame\": 0, \"sound\": \"x\"}");
            // Without this check a misspelt optional key would be ignored and its default used
            // silently.
            static const char *const known[] = {"frame", "sound", "volume", "pan", "rate", "duration"};
            for (const auto &item : event.items()) {
                const std::string &key = item.key();
                if (std::none_of(std::begin(known), std::end(known), [&](const char *k) { return key == k; }))
                    throw InputError("an event has the unknown key \"" + key +
                                     "\"; the keys are frame, sound, volume, pan, rate and duration");
            }
            // size_t(-1) marks a missing frame and cannot be confused with a given one, as the
            // range ends at frameCount - 1: with 10 frames, 9 is the last accepted.
            const auto frame = Field<size_t>(event, index, "frame", size_t(-1), 0, (long long)frameCount - 1);
            if (frame == size_t(-1)) throw InputError("an event has no \"frame\"");
            if (!event.contains("sound")) throw InputError("an event has no \"sound\"");
            SoundEvent out;
            const nlohmann::json &sound = event.at("sound");
            if (sound.is_string()) {
                size_t i = 0;
                // MakeSoundtrack has already refused duplicate names, so at most one sound can
                // match.
                while (i < sounds.size() && sounds[i].name != sound.get<std::string>())
                    ++i;
                if (i == sounds.size())
                    throw InputError("event " + std::to_string(index) + ": no --sound is named " +
                                     JsonQuote(sound));
                out.sound = uint16_t(i);
            } else {
                out.sound = Field<uint16_t>(event, index, "sound", 0, 0, (long long)sounds.size() - 1);
            }
            out.volume = Field<int32_t>(event, index, "volume", 127, 0, 127);
            out.pan = Field<int8_t>(event, index, "pan", 0, -127, 127);
            out.rateHz = Field<uint32_t>(event, index, "rate", 0, 0, 1000000);
            out.duration = Field<int32_t>(event, index, "duration", 255, 0, 255);
            // Events may be listed in any frame order; those of the same frame keep the order of
            // the list.
            frames[frame].push_back(out);
        }
    } catch (const InputError &e) {
        // Adds the path, which the messages thrown inside the loop leave out.
        throw InputError(path + ": " + e.what());
    }
    return frames;
}

} // namespace

Soundtrack MakeSoundtrack(const std::vector<std::string> &texts, uint32_t rate, const std::string &table,
                          const std::string &eventsPath, size_t frameCount) {
    std::vector<NamedSound> sounds;
    for (const std::string &text : texts) {
        sounds.push_back(ParseSound(text, rate));
        // Only the newest name needs comparing, as the earlier ones were checked against each
        // other when they were added.
        for (size_t i = 0; i + 1 < sounds.size(); ++i)
            if (sounds[i].name == sounds.back().name)
                throw InputError("two --sound entries are named '" + sounds.back().name +
                                 "'; give each its own name");
    }
    if (!eventsPath.empty() && sounds.empty()) throw InputError("--events needs at least one --sound");

    Soundtrack track;
    // This matters only for wav1 and wav2, since a Wav3 table skips the check below. A plain
    // NAME=FILE.wav is pcm, so both of the others refuse it.
    const SoundKind needed = table == "wav1" ? SoundKind::Vidc : SoundKind::Adpcm;
    track.form = table == "wav1"   ? SoundTableForm::Wav1
                 : table == "wav2" ? SoundTableForm::Wav2
                                   : SoundTableForm::Wav3;
    for (const NamedSound &sound : sounds) {
        if (track.form != SoundTableForm::Wav3 && sound.source.kind != needed)
            throw InputError("--sound " + sound.name + ": a " + table + " table holds only " +
                             (needed == SoundKind::Vidc ? "vidc" : "adpcm") + " sounds");
        track.sounds.push_back(sound.source);
    }
    // Either way there is one list for each frame, empty where no event was given.
    track.frameEvents = eventsPath.empty() ? std::vector<std::vector<SoundEvent>>(frameCount)
                                           : ReadEvents(eventsPath, sounds, frameCount);
    return track;
}

} // namespace vornfilm::cli
