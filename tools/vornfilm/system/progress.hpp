// A progress bar on stderr, shown only when stderr is a terminal.
#pragma once

#include <string>

namespace vornfilm::cli {

class Progress {
  public:
    Progress(std::string label, int total);
    ~Progress();
    void Step(); // also where a run stops after Ctrl-C (throws Interrupted)

  private:
    void Draw() const;
    std::string label_;
    int total_;
    int done_ = 0;
    bool shown_;
};

} // namespace vornfilm::cli
