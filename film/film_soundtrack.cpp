// The film's soundtrack as the host shows frames: VornFilm_DisplayingFrame.
#include <vornfilm/vornfilm.h>

extern "C" {

void VORNFILM_CALL VornFilm_DisplayingFrame(VornFilm *film, int32_t frame) {
    VornSoundtrack_PlayFrame(&film->soundtrack, frame);
}

} // extern "C"
