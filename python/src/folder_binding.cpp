// unpack() and pack(): the vornfilm program's own code for a film as a
// folder of editable parts, and the folder as a film again.
#include "bindings.hpp"

#include <string>

#include "folder/film_folder.hpp"
#include "host/media_error.hpp"
#include "system/output_file.hpp"

namespace py = pybind11;

namespace vornfilm::python {
namespace {

// Outputs are replaced only when asked, as the program's -y does.
void SetReplace(bool replace) {
    cli::SetReplacePolicy(replace ? cli::Replace::Always : cli::Replace::Refuse);
}

} // namespace

void BindFolder(py::module_ &module) {
    // A bad film or folder, or a file that cannot be written: one line, as the program says it.
    py::register_exception<cli::InputError>(module, "FolderError", PyExc_ValueError);
    module.def(
        "_unpack",
        [](const std::string &film, const std::string &folder, bool replace) {
            SetReplace(replace);
            const cli::UnpackCounts counts = [&] {
                py::gil_scoped_release release;
                return cli::UnpackFilm(film, folder);
            }();
            return py::make_tuple(counts.frames, counts.sounds, counts.rawChunks);
        },
        py::arg("film"), py::arg("folder"), py::arg("replace"));
    module.def(
        "_pack",
        [](const std::string &folder, const std::string &film, bool quantise, bool replace) {
            SetReplace(replace);
            const cli::PackCounts counts = [&] {
                py::gil_scoped_release release;
                return cli::PackFilm(folder, film, quantise);
            }();
            return py::make_tuple(counts.frames, counts.framesEncoded, counts.sounds, counts.soundsEncoded);
        },
        py::arg("folder"), py::arg("film"), py::arg("quantise"), py::arg("replace"));
}

} // namespace vornfilm::python
