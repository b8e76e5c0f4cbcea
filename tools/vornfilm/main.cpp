#include "verbs.hpp"

int main(int argc, char **argv) {
    return vornfilm::cli::Run(argc, argv);
}
