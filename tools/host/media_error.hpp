// Failures of reading or writing a picture or sound file, worded for the user.
#pragma once

#include <stdexcept>

namespace vornfilm::cli {

// Bad input or an output that cannot be written: the program exits with 1.
class InputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace vornfilm::cli
