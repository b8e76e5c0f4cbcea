// One sound of a film's table as a WAV file, as the library decodes it.
#include <algorithm>
#include <climits>
#include <cstdio>

#include "export/exporters.hpp"
#include "folder/film_sound_library.hpp"
#include "formats/wav_file.hpp"
#include "host/media_error.hpp"
#include "render/loaded_film.hpp"
#include "system/output_file.hpp"

namespace vornfilm::cli {

void ExportSound(const std::string &filmPath, int index, const std::string &output) {
    if (!EndsWith(output, ".wav"))
        throw InputError("--sound writes a WAV file: give -o NAME.wav, not " + output);
    const std::vector<uint8_t> file = ReadFileBytes(filmPath);
    SoundLibrary library = FilmSoundLibrary(file);
    const int32_t count = library->soundCount > 0 ? library->soundCount : 0;
    if (index < 0 || index >= count)
        throw InputError(filmPath + ": no sound " + std::to_string(index) + " (the film has " +
                         std::to_string(count) + (count == 1 ? " sound" : " sounds") +
                         (count > 0 ? ", 0 to " + std::to_string(count - 1) : std::string()) + ")");
    Audio audio = SoundAudio(*library[index]);
    // A WAV file's rate is a positive int (a logarithmic code below -36864 gives 0 Hz).
    audio.rate = std::clamp<uint32_t>(audio.rate, 1, INT32_MAX);
    OutputFile out(output);
    WriteWav(out.TempPath(), audio, out.FinalPath());
    out.Commit();
    std::printf("%s: sound %d, %zu samples at %u Hz%s, to %s\n", filmPath.c_str(), index, audio.Frames(),
                audio.rate, audio.channels == 2 ? " stereo" : "", output.c_str());
    std::fflush(stdout);
}

} // namespace vornfilm::cli
