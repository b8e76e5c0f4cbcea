// The pieces of the _vornfilm module, each bound in a file of its own.
#pragma once

#include <pybind11/pybind11.h>

namespace vornfilm::python {

void BindFilm(pybind11::module_ &module);
void BindWriter(pybind11::module_ &module);
void BindQuantise(pybind11::module_ &module);
void BindFolder(pybind11::module_ &module);

} // namespace vornfilm::python
