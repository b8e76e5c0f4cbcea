/*
 * Exits with 1 unless the table yields exactly 41 functions.
 */
#include <stdio.h>

int header_c99_count(void);

int main(void) {
    int n = header_c99_count();
    if (n != 41) {
        fprintf(stderr, "header test: %d of 41 functions reachable\n", n);
        return 1;
    }
    return 0;
}
