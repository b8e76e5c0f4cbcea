#include <stdio.h>

int header_c99_count(void);
int header_cxx_count(void);

int main(void) {
    int n = header_c99_count() + header_cxx_count();
    if (n != 5) {
        fprintf(stderr, "header test: %d of 5 functions reachable\n", n);
        return 1;
    }
    return 0;
}
