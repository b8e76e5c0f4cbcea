// _vornfilm: the compiled half of the vornfilm Python package.
#include "bindings.hpp"
#include "film_error.hpp"

PYBIND11_MODULE(_vornfilm, module) {
    module.doc() = "Films of the vornfilm library: open, decode, draw, listen, write.";
    pybind11::register_exception<vornfilm::python::FilmError>(module, "FilmError", PyExc_ValueError);
    vornfilm::python::BindFilm(module);
    vornfilm::python::BindWriter(module);
}
