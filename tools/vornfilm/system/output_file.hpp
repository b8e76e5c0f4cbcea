// Outputs: written under a temporary name beside their final one and renamed
// into place when complete, so that a failed or interrupted run never leaves
// a half-written file under the name the user asked for. An output never
// replaces one of the run's inputs, and replaces another file only when the
// user said so (-y). A symbolic link is followed: its target is replaced and
// the link stays. A device, a FIFO or a terminal (and "-", standard output)
// is written straight to: there is nothing to rename, and nothing to replace.
#pragma once

#include <string>

namespace vornfilm::cli {

enum class Replace {
    Refuse, // the default: an existing output is an error that suggests -y
    Always, // -y
    Never,  // -n
};

// The rule for every output of this run.
void SetReplacePolicy(Replace policy);

// Records a file the run reads, so that no output may be written over it
// (the same file by device and inode, through links too). Missing files are
// left for the reader to report.
void NoteInput(const std::string &path);

// InputError when `path` may not be written: it is one of the inputs, or it
// exists and the policy keeps it.
void CheckOutputPath(const std::string &path);

// "cannot write PATH: REASON" in the user's words for errno `error` (a full
// disk says so).
std::string WriteFailure(const std::string &path, int error);

class OutputFile {
  public:
    explicit OutputFile(std::string finalPath); // CheckOutputPath first
    ~OutputFile();                              // removes the temporary file unless committed
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Where to write: the temporary file, or the device itself.
    const std::string &TempPath() const { return temp_; }
    // The name the user gave, for messages.
    const std::string &FinalPath() const { return final_; }
    // True when TempPath() is the device, FIFO or terminal itself.
    bool Direct() const { return direct_; }
    void Commit(); // renames into place; throws InputError

  private:
    std::string final_;
    std::string target_; // final_ with its symbolic links followed
    std::string temp_;
    bool direct_ = false;
    int slot_ = -1;
    bool committed_ = false;
};

} // namespace vornfilm::cli
