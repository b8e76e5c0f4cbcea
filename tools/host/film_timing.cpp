#include "host/film_timing.hpp"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <numeric>

#include "host/media_error.hpp"

namespace vornfilm::cli {
namespace {

// The film frames where pictures begin at `period`, when every one is on time.
std::optional<FilmTiming> At(const std::vector<int64_t> &starts, int32_t period) {
    FilmTiming timing;
    timing.periodMs = period;
    int64_t previous = -1;
    for (size_t i = 0; i < starts.size(); ++i) {
        const int64_t frame = (starts[i] + period / 2) / period;
        const int64_t error = std::llabs(frame * period - starts[i]);
        if (error > onTimeMs || frame <= previous || frame > INT32_MAX) return std::nullopt;
        timing.largestErrorMs = std::max(timing.largestErrorMs, int32_t(error));
        if (i + 1 < starts.size()) timing.firstFrame.push_back(int32_t(frame));
        previous = frame;
    }
    timing.filmFrames = int32_t(previous);
    return timing;
}

std::string FormatGrowth(double growth) {
    std::string text = std::to_string(growth);
    text.erase(text.find_last_not_of('0') + 1);
    if (!text.empty() && text.back() == '.') text.pop_back();
    return text;
}

// Each picture's start, then the end of the last.
std::vector<int64_t> Starts(const std::vector<int32_t> &delaysMs) {
    std::vector<int64_t> starts{0};
    for (int32_t delay : delaysMs)
        starts.push_back(starts.back() + std::max(delay, 0));
    return starts;
}

} // namespace

std::optional<FilmTiming> CommonPeriod(const std::vector<int32_t> &delaysMs, double maxGrowth) {
    if (delaysMs.empty()) return std::nullopt;
    const std::vector<int64_t> starts = Starts(delaysMs);
    // A picture shown at least once needs a period no longer than its delay
    // and both errors allow.
    const int32_t shortest = *std::min_element(delaysMs.begin(), delaysMs.end());
    const double most = maxGrowth * double(delaysMs.size());
    std::optional<FilmTiming> best;
    for (int32_t period = shortest + 2 * onTimeMs; period >= 1; --period) {
        std::optional<FilmTiming> timing = At(starts, period);
        if (!timing) continue;
        // Shorter periods only take more frames; of the periods that take
        // as few, the one closest to every time wins (200 ms over 202 ms).
        if (best && timing->filmFrames != best->filmFrames) break;
        if (double(timing->filmFrames) > most) return std::nullopt;
        if (!best || timing->largestErrorMs < best->largestErrorMs) best = std::move(timing);
    }
    return best;
}

FilmTiming MeanPeriod(const std::vector<int32_t> &delaysMs) {
    const std::vector<int64_t> starts = Starts(delaysMs);
    const auto count = int64_t(delaysMs.size());
    FilmTiming timing;
    timing.periodMs =
        int32_t(std::max<int64_t>(1, (starts.back() + count / 2) / std::max<int64_t>(count, 1)));
    for (int64_t i = 0; i <= count; ++i) {
        const int64_t error = std::llabs(i * timing.periodMs - starts[size_t(i)]);
        timing.largestErrorMs =
            int32_t(std::min<int64_t>(std::max<int64_t>(timing.largestErrorMs, error), INT32_MAX));
        if (i < count) timing.firstFrame.push_back(int32_t(i));
    }
    timing.filmFrames = int32_t(count);
    return timing;
}

FilmTiming NearestPeriod(const std::vector<int32_t> &delaysMs, double maxGrowth) {
    const std::vector<int64_t> starts = Starts(delaysMs);
    const int64_t most = int64_t(std::floor(maxGrowth * double(delaysMs.size())));
    const int32_t longest =
        delaysMs.empty() ? 1 : std::max(1, *std::max_element(delaysMs.begin(), delaysMs.end()));
    FilmTiming best = MeanPeriod(delaysMs);
    // From the longest delay down, while the film stays within the growth
    // allowed: each period costs one pass over the pictures.
    for (int64_t period = int64_t(longest) + onTimeMs; period >= 1; --period) {
        FilmTiming timing;
        timing.periodMs = int32_t(period);
        int64_t previous = -1, largest = 0;
        for (size_t i = 0; i < starts.size(); ++i) {
            // Each picture at least once: after the one before it.
            const int64_t frame = std::max((starts[i] + period / 2) / period, previous + 1);
            largest = std::max<int64_t>(largest, std::llabs(frame * period - starts[i]));
            if (i + 1 < starts.size())
                timing.firstFrame.push_back(int32_t(std::min<int64_t>(frame, INT32_MAX)));
            previous = frame;
        }
        if (previous > most) break; // shorter periods take only more
        timing.filmFrames = int32_t(previous);
        timing.largestErrorMs = int32_t(std::min<int64_t>(largest, INT32_MAX));
        if (timing.largestErrorMs < best.largestErrorMs) best = std::move(timing);
    }
    return best;
}

std::vector<int32_t> GifDelaysMs(const std::vector<int> &hundredths) {
    std::vector<int32_t> out;
    for (int d : hundredths)
        out.push_back(int32_t(d <= 1 ? 10 : d) * 10);
    return out;
}

TimingChoice ChooseTiming(const std::vector<int32_t> &delaysMs, bool exact, double maxGrowth) {
    TimingChoice choice;
    if (exact) {
        if (std::optional<FilmTiming> common = CommonPeriod(delaysMs, maxGrowth)) {
            choice.timing = std::move(*common);
            return choice;
        }
        choice.timing = NearestPeriod(delaysMs, maxGrowth);
        if (choice.timing.largestErrorMs > onTimeMs)
            choice.warning = "frames shown every " + std::to_string(choice.timing.periodMs) +
                             " ms start up to " + std::to_string(choice.timing.largestErrorMs) +
                             " ms off their time (on time would take more than " + FormatGrowth(maxGrowth) +
                             " times the frames; raise --max-growth, or give --timing mean)";
        return choice;
    }
    choice.timing = MeanPeriod(delaysMs);
    if (choice.timing.largestErrorMs > onTimeMs)
        choice.warning = "frames shown at the mean delay of " + std::to_string(choice.timing.periodMs) +
                         " ms start up to " + std::to_string(choice.timing.largestErrorMs) +
                         " ms off their time";
    return choice;
}

FrameRate RateForPeriod(int32_t periodMs) {
    if (periodMs % 10 == 0) return {true, RateForm::Hundredths, uint32_t(periodMs / 10), 1};
    // Seconds as a ratio: the library reads value / divisor * 1000 and keeps
    // the whole milliseconds, so take a form that does not round down.
    for (uint32_t k = 1; k <= 64; ++k) {
        const uint32_t value = uint32_t(periodMs) * k, divisor = 1000 * k;
        if (int32_t(double(value) / divisor * 1000.0) == periodMs)
            return {true, RateForm::Ratio, value, divisor};
    }
    return {true, RateForm::Ratio, uint32_t(periodMs) * 2 + 1, 2000}; // half a millisecond over
}

FrameRate RateForFps(const std::string &text) {
    // Digits, then optionally a point and up to six more.
    uint64_t whole = 0, fraction = 0, scale = 1;
    size_t i = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && i < 9; ++i)
        whole = whole * 10 + uint64_t(text[i] - '0');
    bool good = i > 0;
    if (good && i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])) && scale < 1000000;
             ++i)
            fraction = fraction * 10 + uint64_t(text[i] - '0'), scale *= 10;
    }
    good = good && i == text.size();
    const uint64_t rate = whole * scale + fraction; // frames per `scale` seconds
    if (!good || rate == 0 || rate > 1000 * scale || rate * 1000 < scale)
        throw InputError("--fps " + text + ": give frames per second from 0.001 to 1000, such as 12 or 12.5");
    if (rate % scale == 0) return {true, RateForm::PerSecond, uint32_t(rate / scale), 1};
    const uint64_t common = std::gcd(rate, scale);
    return {true, RateForm::Ratio, uint32_t(scale / common), uint32_t(rate / common)};
}

} // namespace vornfilm::cli
