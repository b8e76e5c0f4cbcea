// Raised to Python as vornfilm.FilmError: a film that the library refuses or
// cannot decode.
#pragma once

#include <stdexcept>
#include <string>

namespace vornfilm::python {

class FilmError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

} // namespace vornfilm::python
