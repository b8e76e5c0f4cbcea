// _vornfilm: the compiled half of the vornfilm Python package.
#include "bindings.hpp"
#include "film_error.hpp"

#include <vornfilm/film_format.hpp>
#include <vornfilm/version.h>

PYBIND11_MODULE(_vornfilm, module) {
    module.doc() = "Films of the vornfilm library: open, decode, draw, listen, write.";
    module.attr("__version__") = VORNFILM_VERSION_STRING;
    // The chunk tags a film file is made of, from the format's one definition.
    namespace format = vornfilm::format;
    pybind11::tuple tags(5);
    size_t at = 0;
    for (const uint32_t tag :
         {format::kTagRate, format::kTagPale, format::kTagZolf, format::kTagSoun, format::kTagDir1})
        tags[at++] = pybind11::bytes(format::TagTextOf(tag).c_str(), 4);
    module.attr("_CHUNK_TAGS") = tags;
    pybind11::register_exception<vornfilm::python::FilmError>(module, "FilmError", PyExc_ValueError);
    vornfilm::python::BindFilm(module);
    vornfilm::python::BindWriter(module);
    vornfilm::python::BindQuantise(module);
    vornfilm::python::BindFolder(module);
}
