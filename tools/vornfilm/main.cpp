/*
 * Calls TuneMalloc before Run, whose result becomes the exit status.
 */
#include "system/malloc_tuning.hpp"
#include "verbs/verbs.hpp"

int main(int argc, char **argv) {
    vornfilm::cli::TuneMalloc();
    return vornfilm::cli::Run(argc, argv);
}
