// The sounds and soundtrack of a film being made: WAV files turned into
// sound sources, and a JSON list of events into the frames' events.
#pragma once

#include <string>
#include <vector>

#include <vornfilm/writer.hpp>

namespace vornfilm::cli {

// Sounds from "NAME=[KIND:]FILE.wav" texts (KIND pcm, vidc or adpcm), each
// resampled to `rate` Hz unless it is 0, in a table of the given form
// ("wav1", "wav2" or "wav3"), and the events of `eventsPath` (none when it
// is empty) for frameCount frames. InputError names what is wrong.
Soundtrack MakeSoundtrack(const std::vector<std::string> &sounds, uint32_t rate, const std::string &table,
                          const std::string &eventsPath, size_t frameCount);

} // namespace vornfilm::cli
