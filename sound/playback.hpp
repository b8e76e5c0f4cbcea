// What the rest of the sound family needs of the playback channel.
#pragma once

#include <vornfilm/vornfilm.h>

namespace vornfilm::sound {

// Stops the channel when this sound is the one it plays; used by
// VornSound_Discard before the sound's blocks go.
void StopIfCurrent(const VornSound *sound);

} // namespace vornfilm::sound
