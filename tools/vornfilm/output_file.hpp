// An output written under a temporary name beside its final one and renamed
// into place when complete, so that a failed or interrupted run never leaves
// a half-written file under the name the user asked for.
#pragma once

#include <string>

namespace vornfilm::cli {

class OutputFile {
  public:
    explicit OutputFile(std::string finalPath);
    ~OutputFile(); // removes the temporary file unless committed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    const std::string &TempPath() const { return temp_; }
    const std::string &FinalPath() const { return final_; }
    void Commit(); // renames into place; throws InputError

  private:
    std::string final_;
    std::string temp_;
    bool committed_ = false;
};

} // namespace vornfilm::cli
