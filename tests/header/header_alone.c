#include <vornfilm/vornfilm.h>

/* Every function is reachable through a pointer of the declared type. */
int header_c99_count(void) {
    void (*init)(VornFilm *) = VornFilm_Init;
    VornDIB *(*get)(VornFilm *, int32_t) = VornFilm_GetDIB;
    int32_t (*play)(VornSound *, int32_t, int32_t, int32_t, int32_t) = VornSound_PlayEx;
    return (init != 0) + (get != 0) + (play != 0);
}
