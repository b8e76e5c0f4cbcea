// Plotting one bitmap onto another, leaving out one pixel value when the
// source has been made transparent.
#include <vornfilm/vornfilm.h>

extern "C" {

VORNFILM_API void VORNFILM_CALL VornDIB_SetTransparent(VornDIB *dib, uint32_t index) {
    dib->transparentFlag = 1;
    dib->transparentIndex = index;
}

} // extern "C"
