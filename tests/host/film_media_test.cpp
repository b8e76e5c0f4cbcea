// What the media framework plugins take from a film: frame times that stay
// in order, saturating rather than wrapping, whatever period a film gives.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include <vornfilm/writer.hpp>

#include "film_media.hpp"

namespace {

std::unique_ptr<vornfilm::host::FilmMedia> OnePixelFilm(uint32_t hundredths, int frames) {
    vornfilm::FilmDescription film;
    film.width = film.height = 1;
    film.rate = {true, vornfilm::RateForm::Hundredths, hundredths, 1};
    const std::vector<vornfilm::FramePixels> pixels(size_t(frames), vornfilm::FramePixels{7});
    std::string reason;
    auto media = vornfilm::host::FilmMedia::Load(vornfilm::WriteFilm(film, pixels), 0, "", reason);
    EXPECT_TRUE(media) << reason;
    return media;
}

TEST(FilmMedia, FrameTimesSaturateInsteadOfWrapping) {
    // 20 million seconds a frame: 10,000 frames pass 2^64 nanoseconds.
    const auto media = OnePixelFilm(200'000'000, 10'000);
    ASSERT_TRUE(media);
    ASSERT_EQ(media->PeriodMs(), 2'000'000'000);
    EXPECT_EQ(media->FrameStartNs(1), 2'000'000'000'000'000u);
    EXPECT_EQ(media->FrameStartNs(4611), 4611 * 2'000'000'000'000'000u);
    const uint64_t most = uint64_t(std::numeric_limits<int64_t>::max());
    EXPECT_EQ(media->FrameStartNs(4612), most) << "past a signed 64-bit time";
    EXPECT_EQ(media->FrameStartNs(media->FrameCount()), most);
    for (int64_t f = 1; f <= media->FrameCount(); ++f)
        ASSERT_GE(media->FrameStartNs(f), media->FrameStartNs(f - 1)) << "frame " << f;
}

TEST(FilmMedia, FrameTimesOfAnOrdinaryFilm) {
    const auto media = OnePixelFilm(4, 3); // 40 ms
    ASSERT_TRUE(media);
    EXPECT_EQ(media->FrameStartNs(0), 0u);
    EXPECT_EQ(media->FrameStartNs(3), 120'000'000u);
}

} // namespace
