/*
 * Shrinks a picture by averaging areas, in one pass along the rows and one down the columns. Spans
 * works out which source pixels each output position covers on one axis and with what share;
 * FitWithin gets one set for each axis, narrows every row into a buffer of doubles, then combines
 * rows of that buffer into the result.
 */
#include "render/image_fit.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vornfilm::cli {
namespace {

// The source pixels an output pixel covers along one axis, with weights
// that sum to one.
struct Span {
    int first = 0;
    std::vector<double> weights;
};

std::vector<Span> Spans(int from, int to) {
    std::vector<Span> spans(static_cast<size_t>(to));
    const double step = double(from) / to;
    for (int o = 0; o < to; ++o) {
        const double begin = o * step, end = (o + 1) * step;
        Span &span = spans[size_t(o)];
        span.first = int(begin);
        // From 5 pixels to 2 the step is 2.5: output 0 takes pixels 0 to 2 with weights 0.4, 0.4
        // and 0.2, and output 1 takes pixels 2 to 4 with 0.2, 0.4 and 0.4. Testing s against
        // `from` keeps a rounded-up end inside the picture.
        for (int s = span.first; s < from && s < end; ++s)
            span.weights.push_back((std::min(end, s + 1.0) - std::max(begin, double(s))) / step);
    }
    return spans;
}

} // namespace

Image FitWithin(const Image &image, int side) {
    const int longer = std::max(image.width, image.height);
    if (longer <= side || side <= 0) return image;
    const int width = std::max(1, int(std::lround(double(image.width) * side / longer)));
    // A very flat picture keeps one row: 1000 x 3 at side 100 gives 0.3, which rounds to 0 and is
    // raised to 1.
    const int height = std::max(1, int(std::lround(double(image.height) * side / longer)));
    const std::vector<Span> across = Spans(image.width, width), down = Spans(image.height, height);
    // Rows first, then columns, in doubles so a mean rounds once.
    std::vector<double> rows(size_t(width) * size_t(image.height) * 4);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < width; ++x)
            for (size_t i = 0; i < across[size_t(x)].weights.size(); ++i) {
                const uint8_t *p = image.At(across[size_t(x)].first + int(i), y);
                for (int c = 0; c < 4; ++c)
                    rows[(size_t(y) * size_t(width) + size_t(x)) * 4 + size_t(c)] +=
                        across[size_t(x)].weights[i] * p[c];
            }
    Image out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 4; ++c) {
                double sum = 0;
                for (size_t i = 0; i < down[size_t(y)].weights.size(); ++i)
                    sum += down[size_t(y)].weights[i] *
                           rows[((size_t(down[size_t(y)].first) + i) * size_t(width) + size_t(x)) * 4 +
                                size_t(c)];
                out.At(x, y)[c] = uint8_t(std::clamp(std::lround(sum), 0L, 255L));
            }
    return out;
}

} // namespace vornfilm::cli
