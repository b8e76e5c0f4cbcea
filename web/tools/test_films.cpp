/*
 * Builds films in memory from plain arithmetic and works out the expected pictures on a separate
 * path. MakePatternFilm sends each PatternValue two ways: through PutPixel into rows for the film
 * writer, and through ShownColour into the RGB picture, so a packing mistake in one cannot hide in
 * the other. The films with sound put their soundtrack into the description before WriteFilm runs,
 * because WriteFilm receives nothing but the description and the pixels. MakeRefusedFiles starts
 * from a good pattern film and damages copies of it, then adds literal bytes of other kinds of
 * file.
 */
#include "test_films.hpp"

#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string_view>

namespace vornweb {

namespace {

using vornfilm::FilmDescription;
using vornfilm::FramePixels;

using Rgb = std::array<uint8_t, 3>;

// Red goes in bits 8 to 15, green in 16 to 23, blue in 24 to 31, and the low byte stays zero: {5,
// 3, 11} becomes 0x0B030500.
uint32_t PaletteWord(Rgb colour) {
    return (static_cast<uint32_t>(colour[2]) << 24) | (static_cast<uint32_t>(colour[1]) << 16) |
           (static_cast<uint32_t>(colour[0]) << 8);
}

// Colours with some low-nibble bits set, so the palette is used as given.
Rgb TestColour(uint32_t index) {
    // The casts wrap at 256, so index 7 gives 264, 640 and 382, stored as 8, 128 and 126. Because
    // the multipliers are odd, indices 0 to 255 give 256 different values in every channel, and no
    // two palette entries look alike.
    return {static_cast<uint8_t>(index * 37 + 5), static_cast<uint8_t>(index * 91 + 3),
            static_cast<uint8_t>(index * 53 + 11)};
}

// Repeats the top three bits in the low ones so that the full range is reached: 0 stays 0, 16
// becomes 132 and 31 becomes 255. A plain shift would stop at 248.
uint8_t Widen5(uint32_t level) {
    return static_cast<uint8_t>((level << 3) | (level >> 2));
}

// Packs one pixel value into a writer row (DIB order: leftmost pixel highest).
void PutPixel(FramePixels &pixels, uint32_t rowBytes, int bits, int32_t x, int32_t y, uint32_t value) {
    // The row must start out zeroed: at 1 and 4 bits the value is ORed in, so that neighbours in
    // the same byte survive, and old bits would show through.
    uint8_t *row = pixels.data() + static_cast<size_t>(y) * rowBytes;
    switch (bits) {
    case 1:
        // Pixel 10 lands in byte 1, shifted left by 5.
        row[x / 8] = static_cast<uint8_t>(row[x / 8] | (value & 1) << (7 - x % 8));
        break;
    case 4:
        // Even x takes the high nibble and odd x the low one: pixels 4 and 5 share byte 2.
        row[x / 2] = static_cast<uint8_t>(row[x / 2] | (value & 15) << (x % 2 ? 0 : 4));
        break;
    case 8:
        row[x] = static_cast<uint8_t>(value);
        break;
    case 16:
        // Low byte first, as in the 32-bit case below.
        row[2 * x] = static_cast<uint8_t>(value);
        row[2 * x + 1] = static_cast<uint8_t>(value >> 8);
        break;
    default:
        for (int i = 0; i < 4; ++i)
            row[4 * x + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

// What a pixel value looks like on screen at each depth.
Rgb ShownColour(int bits, uint32_t value, uint32_t colourShift) {
    // Must agree with TestPalette, whose word i holds TestColour(i + colourShift).
    if (bits <= 8) return TestColour(value + colourShift);
    // Red is the lowest five bits, then green, then blue; bit 15 plays no part.
    if (bits == 16) return {Widen5(value & 31), Widen5((value >> 5) & 31), Widen5((value >> 10) & 31)};
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16)};
}

// The one source of pixel values for both the film and its expected picture. It depends on nothing
// but its arguments, so calling it twice for a pixel gives the same value.
uint32_t PatternValue(int bits, int32_t x, int32_t y, int32_t frame) {
    const auto ux = static_cast<uint32_t>(x), uy = static_cast<uint32_t>(y),
               uf = static_cast<uint32_t>(frame);
    // The modulo keeps the value inside the palette. For x 3, y 2, frame 1 the sum is 3 + 4 + 3 +
    // 1 = 11, which stays 11 at 4 and 8 bits and becomes 1 at 1 bit. The frame term is odd, so at
    // 1 bit every pixel flips from one frame to the next.
    if (bits <= 8) return (ux + 2 * uy + 3 * uf + (ux * uy) % 5) % (1u << bits);
    if (bits == 16)
        return ((ux * 5 + uf * 7) & 31) | (((uy * 3 + uf) & 31) << 5) | (((ux + uy + uf * 11) & 31) << 10);
    // The masks keep the channels apart, and the top byte stays zero.
    return ((ux * 17 + uf * 40) & 255) | (((uy * 29 + uf) & 255) << 8) |
           ((((ux ^ uy) * 9 + uf * 3) & 255) << 16);
}

std::vector<uint32_t> TestPalette(int bits, uint32_t colourShift = 0) {
    std::vector<uint32_t> words;
    if (bits > 8) return words; // a grey ramp; the pixels carry their colours
    for (uint32_t i = 0; i < (1u << bits); ++i)
        words.push_back(PaletteWord(TestColour(i + colourShift)));
    return words;
}

// Period as the library works it out from frames per second.
int32_t PeriodOf(uint32_t framesPerSecond) {
    // The fraction is dropped: 12 frames per second gives 83 ms, not 83.33. The rate must be at
    // least 1.
    return static_cast<int32_t>(1000.0 / framesPerSecond);
}

} // namespace

MadeFilm MakePatternFilm(int bitsPerPixel, int32_t width, int32_t height, int32_t xShift, int32_t frames,
                         int32_t yShift, uint32_t colourShift) {
    FilmDescription description;
    description.width = width;
    description.height = height;
    description.bitsPerPixel = bitsPerPixel;
    description.xShift = xShift;
    description.yShift = yShift;
    // The 10 here and the 10 given to PeriodOf below must change together, or periodMs no longer
    // describes the film.
    description.rate = {true, vornfilm::RateForm::PerSecond, 10, 1};
    description.palette = TestPalette(bitsPerPixel, colourShift);

    MadeFilm made;
    made.name = std::to_string(bitsPerPixel) + "-bit" + (xShift >= 2 ? " doubled" : "") +
                (yShift >= 2 ? " tall" : "") + (colourShift != 0 ? " recoloured" : "");
    made.bitsPerPixel = bitsPerPixel;
    made.frameCount = frames;
    made.periodMs = PeriodOf(10);
    // Shifts 0 and 1 both show a pixel once; from 2 up the expected picture is twice the size.
    made.displayWidth = xShift >= 2 ? 2 * width : width;
    made.displayHeight = yShift >= 2 ? 2 * height : height;
    // Throws WriterError for a depth the format lacks or a negative width, before any pixel is
    // stored. Rows are whole bytes without further padding, so 10 pixels at 1 bit take 2 bytes.
    const uint32_t rowBytes = vornfilm::FrameRowBytes(bitsPerPixel, width);
    std::vector<FramePixels> pixels;
    for (int32_t f = 0; f < frames; ++f) {
        // Zero fill is needed by PutPixel's ORs, and it also leaves the unused bits at the end of
        // a row at zero.
        FramePixels frame(static_cast<size_t>(rowBytes) * static_cast<size_t>(height), 0);
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x)
                PutPixel(frame, rowBytes, bitsPerPixel, x, y, PatternValue(bitsPerPixel, x, y, f));
        pixels.push_back(std::move(frame));

        std::vector<uint8_t> picture;
        for (int32_t y = 0; y < made.displayHeight; ++y)
            for (int32_t x = 0; x < made.displayWidth; ++x) {
                // Maps a display pixel back to its source pixel: with width 4 shown as 8, display
                // x 5 reads source x 5 * 4 / 8 = 2. Without doubling the division gives x itself.
                const Rgb colour = ShownColour(bitsPerPixel,
                                               PatternValue(bitsPerPixel, x * width / made.displayWidth,
                                                            y * height / made.displayHeight, f),
                                               colourShift);
                picture.insert(picture.end(), colour.begin(), colour.end());
            }
        made.pictures.push_back(std::move(picture));
    }
    made.file = vornfilm::WriteFilm(description, pixels);
    return made;
}

// soundFrame must lie in 0 to frames - 1, as it indexes frameEvents directly.
SoundFilm MakeSoundFilm(int32_t frames, uint32_t framesPerSecond, int32_t soundFrame, uint32_t toneSamples) {
    constexpr int32_t kWidth = 8, kHeight = 4;
    FilmDescription description;
    description.width = kWidth;
    description.height = kHeight;
    description.bitsPerPixel = 8;
    description.rate = {true, vornfilm::RateForm::PerSecond, framesPerSecond, 1};
    description.palette = TestPalette(8);

    SoundFilm sound;
    sound.soundFrame = soundFrame;
    sound.toneRate = 8000;
    sound.toneSamples = toneSamples;
    vornfilm::Soundtrack track;
    track.form = vornfilm::SoundTableForm::Wav3;
    vornfilm::SoundSource tone;
    tone.kind = vornfilm::SoundKind::Pcm;
    tone.sampleRate = sound.toneRate;
    // Twenty samples to a cycle at 8000 Hz make a 400 Hz tone.
    for (uint32_t i = 0; i < sound.toneSamples; ++i)
        tone.samples.push_back(static_cast<int16_t>(i % 20 < 10 ? 12000 : -12000));
    track.sounds.push_back(tone);
    // One event list per frame, most of them left empty.
    track.frameEvents.resize(static_cast<size_t>(frames));
    track.frameEvents[static_cast<size_t>(soundFrame)].push_back(vornfilm::SoundEvent{});
    vornfilm::AddSoundtrack(description, track, static_cast<size_t>(frames));

    // A reference into the result, so what is filled in here is returned with sound.
    MadeFilm &made = sound.film;
    made.name = "soundtrack";
    made.bitsPerPixel = 8;
    made.frameCount = frames;
    made.periodMs = PeriodOf(framesPerSecond);
    made.displayWidth = kWidth;
    made.displayHeight = kHeight;
    std::vector<FramePixels> pixels;
    for (int32_t f = 0; f < frames; ++f) {
        // Frame f uses palette entry f + 1, so frame 0 shows entry 1 rather than entry 0. Colours
        // stay distinct for up to 256 frames, after which the byte repeats.
        const auto index = static_cast<uint8_t>(f + 1);
        // At 8 bits a row is exactly kWidth bytes, so this is the size the writer insists on.
        pixels.emplace_back(static_cast<size_t>(kWidth * kHeight), index);
        std::vector<uint8_t> picture;
        for (int32_t i = 0; i < kWidth * kHeight; ++i) {
            const Rgb colour = TestColour(index);
            picture.insert(picture.end(), colour.begin(), colour.end());
        }
        made.pictures.push_back(std::move(picture));
    }
    made.file = vornfilm::WriteFilm(description, pixels);
    return sound;
}

namespace {

// A sine gliding from startHz to endHz while it dies away; a larger decay fades faster.
std::vector<int16_t> Tone(uint32_t rate, double seconds, double startHz, double endHz, double decay) {
    std::vector<int16_t> samples;
    // Truncated to whole samples: 0.15 s at 22050 Hz gives 3307.
    const auto count = static_cast<uint32_t>(rate * seconds);
    double phase = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double hz = startHz + (endHz - startHz) * t / seconds;
        // Phase is summed step by step because the pitch changes. Computing sin(2 * pi * hz * t)
        // from the current hz would make the glide overshoot its end pitch.
        phase += 2 * std::numbers::pi * hz / rate;
        // The second factor rises from 0 to 1 over the first 5 ms, which avoids a click at the
        // start.
        const double envelope = std::exp(-decay * t) * std::min(1.0, t * 200.0);
        // With a decay of zero or more the envelope never exceeds 1, so the peak of 10000 fits in
        // 16 bits.
        samples.push_back(static_cast<int16_t>(10000 * envelope * std::sin(phase)));
    }
    return samples;
}

} // namespace

std::vector<uint8_t> MakeDemoFilm() {
    // 72 frames at 12 per second last six seconds.
    constexpr int32_t kWidth = 200, kHeight = 150, kFrames = 72, kBall = 14;
    FilmDescription description;
    description.width = kWidth;
    description.height = kHeight;
    description.bitsPerPixel = 8;
    description.rate = {true, vornfilm::RateForm::PerSecond, 12, 1};
    // 0-63 a blue-violet ramp for the background, 64-127 warm for the ball,
    // 128-191 green for the square, 192-255 greys.
    for (uint32_t i = 0; i < 256; ++i) {
        // Runs from 3 to 255 within each group of 64; the formulas below keep every channel within
        // a byte, the largest being 190 + 63 = 253.
        const uint32_t level = (i % 64) * 4 + 3;
        Rgb colour;
        switch (i / 64) {
        case 0:
            colour = {static_cast<uint8_t>(level / 3), static_cast<uint8_t>(level / 5),
                      static_cast<uint8_t>(60 + level * 3 / 4)};
            break;
        case 1:
            colour = {static_cast<uint8_t>(190 + level / 4), static_cast<uint8_t>(level * 3 / 4),
                      static_cast<uint8_t>(level / 4)};
            break;
        case 2:
            colour = {static_cast<uint8_t>(level / 4), static_cast<uint8_t>(120 + level / 2),
                      static_cast<uint8_t>(level / 3)};
            break;
        default:
            colour = {static_cast<uint8_t>(level), static_cast<uint8_t>(level), static_cast<uint8_t>(level)};
            break;
        }
        description.palette.push_back(PaletteWord(colour));
    }

    vornfilm::Soundtrack track;
    track.form = vornfilm::SoundTableForm::Wav3;
    vornfilm::SoundSource bounce{vornfilm::SoundKind::Adpcm, 22050, Tone(22050, 0.15, 900, 500, 18), {}, 1};
    vornfilm::SoundSource hum{vornfilm::SoundKind::Vidc, 16000, Tone(16000, 1.2, 220, 110, 2.5), {}, 1};
    vornfilm::SoundSource tick{vornfilm::SoundKind::Pcm, 22050, Tone(22050, 0.04, 2400, 1800, 60), {}, 1};
    // The order matters: the first number of each event below picks a sound by its place here, 0
    // for bounce, 1 for hum and 2 for tick.
    track.sounds = {bounce, hum, tick};
    track.frameEvents.resize(kFrames);

    std::vector<FramePixels> frames;
    int32_t ballX = 20, ballY = 30, stepX = 7, stepY = 5;
    for (int32_t f = 0; f < kFrames; ++f) {
        FramePixels pixels(static_cast<size_t>(kWidth) * kHeight);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                // Stripes are 10 pixels wide and slide 3 pixels per frame.
                const int32_t stripe = ((x + y + 3 * f) / 10) % 2;
                // The largest index is 8 + 10 + 39 = 57, so the background stays inside its own 64
                // colours.
                pixels[static_cast<size_t>(y) * kWidth + x] =
                    static_cast<uint8_t>(8 + stripe * 10 + (y * 40) / kHeight);
            }
        // A square turning about the centre.
        const double angle = f * 2 * std::numbers::pi / kFrames;
        // Half the diagonal of a 40-pixel square is about 28.3, so a reach of 30 covers it at
        // every angle.
        for (int32_t y = -30; y <= 30; ++y)
            for (int32_t x = -30; x <= 30; ++x) {
                // Turns the screen point back into the square's own axes. Testing each screen
                // pixel this way leaves no holes, as drawing rotated points could.
                const double u = x * std::cos(angle) + y * std::sin(angle);
                const double v = -x * std::sin(angle) + y * std::cos(angle);
                // u + 20 lies between 0 and 40, so the indices run from 150 to 169, within the
                // greens.
                if (std::abs(u) < 20 && std::abs(v) < 20)
                    pixels[static_cast<size_t>(kHeight / 2 + y) * kWidth + kWidth / 2 + x] =
                        static_cast<uint8_t>(150 + static_cast<int>(u + 20) / 2);
            }
        // The ball, bouncing off the edges.
        bool hit = false;
        // The next position is tested and the step reversed before the move, so the centre stays
        // in 14 to 185 and the drawing below never leaves the frame. From x 181 a step of 7 would
        // reach 188, so the ball goes to 174 instead.
        if (ballX + stepX < kBall || ballX + stepX >= kWidth - kBall) {
            stepX = -stepX;
            hit = true;
        }
        if (ballY + stepY < kBall || ballY + stepY >= kHeight - kBall) {
            stepY = -stepY;
            hit = true;
        }
        ballX += stepX;
        ballY += stepY;
        for (int32_t y = -kBall; y <= kBall; ++y)
            for (int32_t x = -kBall; x <= kBall; ++x)
                if (x * x + y * y <= kBall * kBall)
                    pixels[static_cast<size_t>(ballY + y) * kWidth + ballX + x] =
                        static_cast<uint8_t>(64 + 63 - (x + y + 2 * kBall) * 63 / (4 * kBall));
        frames.push_back(std::move(pixels));

        auto &events = track.frameEvents[static_cast<size_t>(f)];
        // The hum starts every two seconds; the tick comes every half second, alternating between
        // the two sides.
        if (f % 24 == 0) events.push_back({1, 0, 100, 0, 255});
        if (f % 6 == 3) events.push_back({2, static_cast<int8_t>(f % 12 == 3 ? -90 : 90), 70, 0, 255});
        // The ball's place across the frame sets the stereo position: at x 174 it is 74 * 127 /
        // 100 = 93. The reachable range, -109 to 107, fits int8_t.
        if (hit)
            events.push_back(
                {0, static_cast<int8_t>((ballX - kWidth / 2) * 127 / (kWidth / 2)), 120, 0, 255});
    }
    // Has to wait until the loop has filled in every frame's events.
    vornfilm::AddSoundtrack(description, track, kFrames);
    return vornfilm::WriteFilm(description, frames);
}

std::vector<RefusedFile> MakeRefusedFiles() {
    std::vector<RefusedFile> files;
    const MadeFilm good = MakePatternFilm(8, 4, 4, 0, 2);

    // The same film without its PALE chunk: the chunk's tag renamed.
    RefusedFile noPalette{"no palette", good.file, ""};
    // Stops at the first match, so later bytes that happen to spell the tag stay as they are. The
    // new tag is equally long, which keeps every length and offset valid.
    for (size_t i = 0; i + 4 <= noPalette.file.size(); ++i)
        if (std::memcmp(noPalette.file.data() + i, "PALE", 4) == 0) {
            std::memcpy(noPalette.file.data() + i, "PALX", 4);
            break;
        }
    files.push_back(noPalette);

    RefusedFile truncated{"truncated", good.file, "the film is cut short: its ZOLF chunk at byte "};
    // Ten bytes are more than the zero fill of up to 3 at the end, so the cut reaches into the
    // last chunk's own data.
    truncated.file.resize(good.file.size() - 10);
    files.push_back(truncated);
    // Cut inside the header of a chunk after the first.
    RefusedFile cutHeader{"cut in a header", good.file,
                          "the film is cut short: the file ends inside the header"};
    // The rate chunk takes 16 bytes, 8 of header and 8 of data, so 20 bytes leave the next chunk
    // with a tag but no length.
    cutHeader.file.resize(20);
    files.push_back(cutHeader);

    // Texts holding zero bytes need the sv suffix, which keeps their full length; a plain literal
    // would end at its first zero.
    const auto bytes = [](std::string_view text) { return std::vector<uint8_t>(text.begin(), text.end()); };
    using namespace std::string_view_literals;
    files.push_back({"not a film", bytes("This is a text file, not a film.\n"), ""});
    // Files people open by mistake, by their first bytes: a whole 1 x 1 GIF
    // and PNG, and the starts of two videos.
    files.push_back({"gif picture",
                     bytes("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00"
                           "\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
                           "D\x01\x00;"sv),
                     "a GIF picture, not a film"});
    // A \x escape swallows every hex digit after it, so the literals are split where the next
    // character is one, such as the c after \x9c.
    files.push_back(
        {"png picture",
         bytes("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00"
               "\x1f\x15\xc4\x89\x00\x00\x00\rIDATx\x9c"
               "c\xf8\xcf\xc0\xf0\x1f\x00\x05\x00\x01\xff"
               "\x89\x99=\x1d\x00\x00\x00\x00IEND\xae"
               "B`\x82"sv),
         "a PNG picture, not a film"});
    files.push_back({"webm video", bytes("\x1a\x45\xdf\xa3\x9f\x42\x86\x81\x01\x42\xf7\x81\x01webm"sv),
                     "a WebM or Matroska video, not a film"});
    files.push_back({"mp4 video",
                     bytes("\x00\x00\x00\x18"
                           "ftypisom\x00\x00\x02\x00isomiso2"sv),
                     "an MP4 video, not a film"});
    return files;
}

} // namespace vornweb
