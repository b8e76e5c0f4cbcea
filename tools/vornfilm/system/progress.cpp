/*
 * Redraws one line on stderr with a carriage return as each step is done; the destructor ends that
 * line. Nothing is drawn for a total of 1 or less.
 */
#include "system/progress.hpp"

#include <cstdio>
#include <unistd.h>

#include "system/interrupt.hpp"

namespace vornfilm::cli {

Progress::Progress(std::string label, int total)
    : label_(std::move(label)), total_(total), shown_(isatty(STDERR_FILENO) && total > 1) {
    if (shown_) Draw();
}

Progress::~Progress() {
    if (shown_) std::fputc('\n', stderr);
}

void Progress::Step() {
    StopIfInterrupted();
    ++done_;
    if (shown_) Draw();
}

void Progress::Draw() const {
    constexpr int width = 30;
    // Rounds down: 3 of 12 fills 7 of the 30 places.
    const int filled = total_ > 0 ? done_ * width / total_ : width;
    std::string bar(size_t(filled), '#');
    bar.resize(width, ' ');
    std::fprintf(stderr, "\r%s [%s] %d/%d", label_.c_str(), bar.c_str(), done_, total_);
    std::fflush(stderr);
}

} // namespace vornfilm::cli
