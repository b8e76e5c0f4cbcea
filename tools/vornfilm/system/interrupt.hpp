// Ctrl-C and SIGTERM during a long run: the first one asks the run to stop at
// its next step, so that every partial output is removed on the way out; a
// second one removes the temporary files still open and ends the program.
#pragma once

#include <stdexcept>

namespace vornfilm::cli {

// Thrown at the next step after SIGINT or SIGTERM; the program ends by that
// signal once the outputs are cleaned up.
class Interrupted : public std::runtime_error {
  public:
    explicit Interrupted(int signal) : std::runtime_error("interrupted"), signal_(signal) {}
    int Signal() const { return signal_; }

  private:
    int signal_;
};

void InstallInterruptHandlers();

// Throws Interrupted once a signal has come.
void StopIfInterrupted();

// Temporary files that a second signal removes before the program ends at
// once. A slot is a small number; Forget gives it back.
int RememberTemporary(const char *path);
void ForgetTemporary(int slot);

} // namespace vornfilm::cli
