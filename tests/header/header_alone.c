/*
 * Collects the addresses of the library's C functions in one table and counts the entries that are
 * not null. The table is private to this file; header_c99_count is the way in for the test's main
 * function, which compares the result with a fixed number.
 */
#include <vornfilm/vornfilm.h>

#include <stddef.h>

/* Every exported function, by its declared name, as the C99 compiler sees it;
 * the program links only when the library defines all of them. */
typedef void (*any_function)(void);

/* The casts let functions of different signatures share one array. The entries are compared with
   null but not called, since a call through the wrong type would be undefined. A function added
   here also raises the 41 that main expects. */
static any_function const header_c99_functions[] = {
    (any_function)Chunk_Find,
    (any_function)Chunk_Enum,
    (any_function)Chunk_Copy,
    (any_function)VornFilm_Init,
    (any_function)VornFilm_Create,
    (any_function)VornFilm_Create2,
    (any_function)VornFilm_Discard,
    (any_function)VornFilm_GetDIB,
    (any_function)VornFilm_DisplayingFrame,
    (any_function)VornDIBPalette_Init,
    (any_function)VornDIBPalette_Create,
    (any_function)VornDIBPalette_Discard,
    (any_function)VornDIBPalette_GetAsPaletteEntry,
    (any_function)VornDIBPalette_GetHPalette,
    (any_function)VornDIBPalette_CopyToBitmap,
    (any_function)VornDIBPalette_FindClosest,
    (any_function)VornDIB_Init,
    (any_function)VornDIB_Create,
    (any_function)VornDIB_Discard,
    (any_function)VornDIB_GetDC,
    (any_function)VornDIB_ReleaseDC,
    (any_function)VornDIB_Clear,
    (any_function)VornDIB_Plot,
    (any_function)VornDIB_SetTransparent,
    (any_function)VornDIB_FastPlot,
    (any_function)VornSound_Init,
    (any_function)VornSound_Create,
    (any_function)VornSound_CreateVIDC,
    (any_function)VornSound_CreateADPCM,
    (any_function)VornSound_Discard,
    (any_function)VornSound_Play,
    (any_function)VornSound_PlayEx,
    (any_function)VornSound_StopPlaying,
    (any_function)VornSound_CheckPlaying,
    (any_function)VornSoundLib_Init,
    (any_function)VornSoundLib_Create,
    (any_function)VornSoundLib_Discard,
    (any_function)VornSoundtrack_Init,
    (any_function)VornSoundtrack_Create,
    (any_function)VornSoundtrack_PlayFrame,
    (any_function)VornSoundtrack_Discard,
};

int header_c99_count(void) {
    /* Volatile forces a real read of each entry; otherwise the compiler could assume that a
       function's address is not null and reduce the loop to a constant. */
    any_function const volatile *table = header_c99_functions;
    int count = 0;
    size_t i;
    for (i = 0; i < sizeof header_c99_functions / sizeof header_c99_functions[0]; ++i) {
        if (table[i] != NULL) ++count;
    }
    return count;
}
