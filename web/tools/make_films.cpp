// Writes the web player's demo film and the films of its browser tests:
//   make_films DEMO.film TESTDIR
// TESTDIR receives one film per case and films.json, which says what the
// player must show for each (pictures at display size, frame counts, and for
// the refused files how the reason the player gives begins).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <vornfilm/film_check.hpp>

#include "../core/json_text.hpp"
#include "../core/player.h"
#include "test_films.hpp"

namespace {

using vornweb::JsonString;

// The loudest sample of the sound film as the player core renders it natively
// (of 1.0 full scale): what the page must deliver at volume 1.
double RenderedPeak(const vornweb::SoundFilm &sound) {
    // Renders in spans of a tenth of a second, 4800 sample frames or 9600 values, until the film
    // ends or 10 seconds have passed. It uses the shared player, so its film replaces the one
    // before. A failure to start or load gives a peak of 0, not an error.
    constexpr uint32_t kRate = 48000;
    if (vornweb_start_audio(kRate) != 1) return 0;
    uint8_t *buffer = vornweb_file_buffer(static_cast<uint32_t>(sound.film.file.size()));
    std::copy(sound.film.file.begin(), sound.film.file.end(), buffer);
    if (vornweb_load() != 1) return 0;
    vornweb_set_playing(1);
    int peak = 0;
    for (int span = 0; span < 100 && vornweb_playing(); ++span) {
        const int16_t *samples = vornweb_render(kRate / 10);
        for (uint32_t i = 0; i < 2 * kRate / 10; ++i)
            peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    }
    vornweb_set_playing(0);
    // The lowest sample, -32768, has the magnitude 32768, which fits because the samples are
    // widened to int first; it gives exactly 1.0.
    return peak / 32768.0;
}

// A path that cannot be opened leaves the stream failed and the write does not clear that, so one
// test at the end covers both. Directories are not created.
bool WriteFile(const std::string &path, const std::vector<uint8_t> &bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Works on its own copy of the name. "a b" becomes a-b.film, so two names that differ only in
// space and hyphen would share a file.
std::string FileName(std::string name) {
    for (char &c : name)
        if (c == ' ') c = '-';
    return name + ".film";
}

// Writes the bytes as decimal numbers: 0 and 255 give [0,255], and no values give [].
std::string Numbers(const std::vector<uint8_t> &values) {
    std::string text = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) text += ',';
        text += std::to_string(values[i]);
    }
    text += ']';
    return text;
}

// Appends "name":value pairs to a JSON object under construction.
void Field(std::string &json, const char *name, const std::string &value) {
    // The object must already hold its opening brace, which is how the first field goes without a
    // comma. The value is added as it stands, so text has to pass through JsonString before it
    // comes here.
    json += json.back() == '{' ? "" : ",";
    json += JsonString(name);
    json += ':';
    json += value;
}

std::string FilmJson(const vornweb::MadeFilm &film) {
    std::string pictures = "[";
    for (const auto &picture : film.pictures) {
        // A size above 1 means that something follows the opening bracket, so a comma is due.
        if (pictures.size() > 1) pictures += ',';
        pictures += Numbers(picture);
    }
    pictures += ']';
    std::string json = "{";
    Field(json, "name", JsonString(film.name));
    Field(json, "file", JsonString(FileName(film.name)));
    Field(json, "bitsPerPixel", std::to_string(film.bitsPerPixel));
    Field(json, "frameCount", std::to_string(film.frameCount));
    Field(json, "periodMs", std::to_string(film.periodMs));
    Field(json, "displayWidth", std::to_string(film.displayWidth));
    Field(json, "displayHeight", std::to_string(film.displayHeight));
    Field(json, "pictures", pictures);
    json += '}';
    return json;
}

// Returns 0 when all is written, 1 when a file could not be written and 2 when a file meant to be
// refused is accepted.
int Run(const std::string &demoPath, const std::string &testDir) {
    if (!WriteFile(demoPath, vornweb::MakeDemoFilm())) return 1;

    std::vector<vornweb::MadeFilm> films = {
        vornweb::MakePatternFilm(1, 13, 5, 0, 3), vornweb::MakePatternFilm(4, 9, 6, 0, 3),
        vornweb::MakePatternFilm(8, 12, 7, 2, 4), vornweb::MakePatternFilm(16, 7, 5, 0, 3),
        vornweb::MakePatternFilm(32, 6, 6, 0, 3),
    };
    const vornweb::SoundFilm sound = vornweb::MakeSoundFilm(12, 8, 3);
    // The sound film is also checked for its pictures like the others, while `sound` itself is
    // kept for the tone's figures.
    films.push_back(sound.film);

    std::string list = "[";
    for (const auto &film : films) {
        if (!WriteFile(testDir + "/" + FileName(film.name), film.file)) return 1;
        if (list.size() > 1) list += ',';
        list += FilmJson(film);
    }
    list += ']';
    std::string json = "{";
    Field(json, "films", list);
    Field(json, "soundFrame", std::to_string(sound.soundFrame));
    Field(json, "tonePeak", std::to_string(RenderedPeak(sound)));
    // A tone of 2 s from the first frame, to hear gaps in.
    const vornweb::SoundFilm longTone = vornweb::MakeSoundFilm(24, 8, 0, 16000);
    if (!WriteFile(testDir + "/long-tone.film", longTone.film.file)) return 1;
    std::string toneJson = "{";
    Field(toneJson, "file", JsonString("long-tone.film"));
    Field(toneJson, "periodMs", std::to_string(longTone.film.periodMs));
    // The cast keeps the fraction that dividing two whole numbers would drop.
    Field(toneJson, "seconds", std::to_string(static_cast<double>(longTone.toneSamples) / longTone.toneRate));
    Field(json, "longTone", toneJson + "}");
    // A film larger than the window, for fitting (no pictures: its size is the point).
    const vornweb::MadeFilm large = vornweb::MakePatternFilm(8, 1165, 859, 0, 2);
    if (!WriteFile(testDir + "/large.film", large.file)) return 1;
    std::string largeJson = "{";
    Field(largeJson, "file", JsonString("large.film"));
    Field(largeJson, "displayWidth", std::to_string(large.displayWidth));
    Field(largeJson, "displayHeight", std::to_string(large.displayHeight));
    Field(json, "large", largeJson + "}");
    list = "[";
    for (const auto &refused : vornweb::MakeRefusedFiles()) {
        const vornfilm::FilmCheck check =
            vornfilm::CheckFilm(refused.file.data(), static_cast<uint32_t>(refused.file.size()));
        // The page's tests compare the refusal text, so a file without one would be useless to
        // them. The message is printed here, since main adds its own only for status 1.
        if (check.loadable || check.reason.empty()) {
            std::fprintf(stderr, "make_films: the checker accepts the %s file\n", refused.name.c_str());
            return 2;
        }
        if (!WriteFile(testDir + "/" + FileName(refused.name), refused.file)) return 1;
        std::string entry = "{";
        Field(entry, "name", JsonString(refused.name));
        Field(entry, "file", JsonString(FileName(refused.name)));
        // The same choice as in the core's test: a reason given with the file comes before the
        // checker's.
        Field(entry, "reason", JsonString(refused.reason.empty() ? check.reason : refused.reason));
        entry += '}';
        if (list.size() > 1) list += ',';
        list += entry;
    }
    list += ']';
    Field(json, "refused", list);
    json += "}\n";
    // Written last, so the list appears only after every film it names.
    return WriteFile(testDir + "/films.json", std::vector<uint8_t>(json.begin(), json.end())) ? 0 : 1;
}

} // namespace

// Wrong usage, an accepted bad file and an exception all end with 2; only a failed write ends with
// 1.
int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_films DEMO.film TESTDIR\n");
        return 2;
    }
    try {
        const int status = Run(argv[1], argv[2]);
        if (status == 1) std::fprintf(stderr, "make_films: cannot write the films\n");
        return status;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "make_films: %s\n", error.what());
        return 2;
    }
}
