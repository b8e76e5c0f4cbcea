// _vornfilm: the compiled half of the vornfilm Python package.
#include "bindings.hpp"
#include "film_error.hpp"

#include <vornfilm/version.h>

PYBIND11_MODULE(_vornfilm, module) {
    module.doc() = "Films of the vornfilm library: open, decode, draw, listen, write.";
    module.attr("__version__") = VORNFILM_VERSION_STRING;
    pybind11::register_exception<vornfilm::python::FilmError>(module, "FilmError", PyExc_ValueError);
    vornfilm::python::BindFilm(module);
    vornfilm::python::BindWriter(module);
    vornfilm::python::BindQuantise(module);
}
