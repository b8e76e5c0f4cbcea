// Colour pictures at 1, 4 and 8 bits per pixel for Python:
// _vornfilm._quantise, with the vornfilm program's own quantiser, so a film
// made from the same pictures in Python or with `vornfilm make` gets the same
// palette.
#include "bindings.hpp"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <optional>

#include "host/quantise.hpp"

namespace py = pybind11;

namespace vornfilm::python {
namespace {

using Colour = std::tuple<uint8_t, uint8_t, uint8_t>;

cli::Image ImageOf(const py::array_t<uint8_t, py::array::c_style | py::array::forcecast> &rgb) {
    if (rgb.ndim() != 3 || rgb.shape(2) != 3) throw py::value_error("colour frames are height x width x 3");
    cli::Image image(static_cast<int>(rgb.shape(1)), static_cast<int>(rgb.shape(0)));
    const uint8_t *in = rgb.data();
    for (size_t i = 0; i < image.rgba.size() / 4; ++i) {
        image.rgba[4 * i] = in[3 * i], image.rgba[4 * i + 1] = in[3 * i + 1],
                       image.rgba[4 * i + 2] = in[3 * i + 2];
        image.rgba[4 * i + 3] = 255;
    }
    return image;
}

// (palette, one array of indices per frame). A given palette is kept and each
// pixel takes its nearest colour; else at most maxColours are chosen for all
// frames together.
py::tuple Quantise(const std::vector<py::array_t<uint8_t, py::array::c_style | py::array::forcecast>> &frames,
                   size_t maxColours, const std::optional<std::vector<Colour>> &given) {
    std::vector<cli::Image> images;
    for (const auto &frame : frames)
        images.push_back(ImageOf(frame));
    std::vector<cli::Rgb> palette;
    std::vector<std::vector<uint8_t>> indices;
    {
        py::gil_scoped_release release;
        if (given) {
            for (const auto &[r, g, b] : *given)
                palette.push_back({r, g, b});
        } else {
            palette = cli::BuildPalette(images, maxColours);
        }
        for (const cli::Image &image : images)
            indices.push_back(cli::MapToPalette(image, palette));
    }
    py::list colours, arrays;
    for (const cli::Rgb &c : palette)
        colours.append(py::make_tuple(c[0], c[1], c[2]));
    for (size_t i = 0; i < images.size(); ++i) {
        py::array_t<uint8_t> array(
            {static_cast<py::ssize_t>(images[i].height), static_cast<py::ssize_t>(images[i].width)});
        std::copy(indices[i].begin(), indices[i].end(), array.mutable_data());
        arrays.append(array);
    }
    return py::make_tuple(colours, arrays);
}

} // namespace

void BindQuantise(py::module_ &module) {
    module.def("_quantise", &Quantise, py::arg("frames"), py::arg("max_colours"),
               py::arg("palette") = py::none());
}

} // namespace vornfilm::python
