/* A host in C: a palette and a bitmap from the installed library. */
#include <vornfilm/vornfilm.h>

#include <stdio.h>

/* Each check that fails prints to stderr and returns 1; 0 means both held. */
int main(void) {
    VornDIBPalette palette;
    VornDIB dib;
    VornDIBPalette_Init(&palette);
    VornDIBPalette_Create(&palette, NULL, 4, 0);
    VornDIB_Init(&dib);
    VornDIB_Create(&dib, 8, 2, 8, 2, 4, &palette);
    if (palette.colourCount != 16 || dib.pixels == NULL || dib.header->biBitCount != 4) {
        fprintf(stderr, "consumer: the installed library did not make a 4-bit bitmap\n");
        return 1;
    }
    VornDIB_Clear(&dib, 0x5);
    /* At 4 bits a pixel one byte holds two pixels, so clearing to index 5 puts 5 in both halves:
       0x55. */
    if (dib.pixels[0] != 0x55) {
        fprintf(stderr, "consumer: clear gave 0x%02x\n", dib.pixels[0]);
        return 1;
    }
    VornDIB_Discard(&dib);
    VornDIBPalette_Discard(&palette);
    return 0;
}
