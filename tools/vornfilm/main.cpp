/*
 * Sets up malloc first, then returns Run's result as exit status.
 */
#include "malloc_tuning.hpp"
#include "verbs.hpp"

int main(int argc, char **argv) {
    vornfilm::cli::TuneMalloc();
    return vornfilm::cli::Run(argc, argv);
}
