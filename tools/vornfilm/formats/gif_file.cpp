#include "formats/gif_file.hpp"

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unistd.h>
#include <utility>

#include <gif_lib.h>

#include "formats/colour_index.hpp"
#include "formats/gif_lzw.hpp"
#include "host/host_rules.hpp"
#include "host/limits.hpp"
#include "host/media_error.hpp"
#include "host/quantise.hpp"
#include "system/output_file.hpp"

namespace vornfilm::cli {
namespace {

std::string GifMessage(int error) {
    const char *text = GifErrorString(error);
    return text ? text : "unknown GIF error";
}

// Paints one row of a frame onto the canvas, clipped to it.
void PaintRow(Image &canvas, const GifImageDesc &desc, const ColorMapObject *map, int y,
              const GifPixelType *row, int transparent) {
    const int cy = desc.Top + y;
    if (!map || cy < 0 || cy >= canvas.height) return;
    for (int x = 0; x < desc.Width; ++x) {
        const int cx = desc.Left + x;
        if (cx < 0 || cx >= canvas.width) continue;
        const int index = row[x];
        if (index == transparent || index >= map->ColorCount) continue;
        const GifColorType &c = map->Colors[index];
        uint8_t *p = canvas.At(cx, cy);
        p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
    }
}

void ClearRect(Image &canvas, const GifImageDesc &desc) {
    for (int y = std::max(0, desc.Top); y < std::min(canvas.height, desc.Top + desc.Height); ++y)
        for (int x = std::max(0, desc.Left); x < std::min(canvas.width, desc.Left + desc.Width); ++x)
            std::memset(canvas.At(x, y), 0, 4);
}

// Rows in the order an interlaced frame stores them.
int StoredRow(int n, int height) {
    static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass) {
        const int rows = height > kStart[pass] ? (height - kStart[pass] + kStep[pass] - 1) / kStep[pass] : 0;
        if (n < rows) return kStart[pass] + n * kStep[pass];
        n -= rows;
    }
    return -1;
}

} // namespace

struct GifFrames::State {
    std::string path;
    GifFileType *gif = nullptr;
    Image canvas, before;
    int disposal = DISPOSAL_UNSPECIFIED; // of the frame on the canvas
    GifImageDesc shown{};                // where that frame lies
    int delay = 0;
    int plays = 1, pendingPlays = -1; // a loop extension counts once a frame follows it
    bool playsKnown = false;
    int index = 0;         // frames met in the file
    int shownNow = 0;      // frames composed in this reading
    uint64_t decoded = 0;  // pixels so far, for the input limit
    bool firstPass = true; // dropped frames are told of once
    std::vector<std::string> dropped;
    std::vector<GifPixelType> row;

    ~State() { Close(); } // also when the constructor throws
    void Open() {
        int error = 0;
        gif = DGifOpenFileName(path.c_str(), &error);
        if (!gif) throw InputError(path + ": " + GifMessage(error));
    }
    void Close() {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
        gif = nullptr;
    }
    // Skips a frame's code stream, true when it is whole.
    bool SkipPixels() {
        int codeSize = 0;
        GifByteType *block = nullptr;
        if (DGifGetCode(gif, &codeSize, &block) != GIF_OK) return false;
        while (block)
            if (DGifGetCodeNext(gif, &block) != GIF_OK) return false;
        return true;
    }
    void Drop(const std::string &what) {
        if (firstPass) dropped.push_back("frame " + std::to_string(index) + " (" + what + ")");
    }
    void Warn() {
        if (!firstPass || dropped.empty()) return;
        std::string list;
        for (size_t i = 0; i < dropped.size() && i < 3; ++i)
            list += (i ? ", " : "") + dropped[i];
        if (dropped.size() > 3) list += " and " + std::to_string(dropped.size() - 3) + " more";
        std::fprintf(stderr, "vornfilm: warning: %s: dropped what cannot be decoded: %s\n", path.c_str(),
                     list.c_str());
    }
    // The end of the frames, whole or not.
    bool End() {
        Close();
        const bool anyShown = shownNow > 0;
        if (!anyShown && index == 0) throw InputError(path + ": GIF holds no pictures");
        if (!anyShown) throw InputError(path + ": no frame of the GIF can be decoded");
        Warn();
        firstPass = false;
        playsKnown = true;
        return false;
    }
};

GifFrames::GifFrames(const std::string &path) : state_(std::make_unique<State>()) {
    State &s = *state_;
    s.path = path;
    s.Open();
    // The screen is known before any picture is read, and every frame is
    // painted on a canvas of its size.
    CheckPicturePixels(path, uint64_t(std::max(s.gif->SWidth, 0)), uint64_t(std::max(s.gif->SHeight, 0)));
    if (s.gif->SWidth <= 0 || s.gif->SHeight <= 0 || s.gif->SWidth > host::kLargestShownSide ||
        s.gif->SHeight > host::kLargestShownSide)
        throw InputError(path + ": GIF picture size out of range");
    s.canvas = Image(s.gif->SWidth, s.gif->SHeight);
}

GifFrames::~GifFrames() {
    state_->Close();
}

int GifFrames::Width() const {
    return state_->canvas.width;
}
int GifFrames::Height() const {
    return state_->canvas.height;
}
const Image &GifFrames::Canvas() const {
    return state_->canvas;
}
int GifFrames::Delay() const {
    return state_->delay;
}
int GifFrames::Plays() const {
    return state_->plays;
}

void GifFrames::Restart() {
    State &s = *state_;
    s.Close();
    s.Open();
    std::fill(s.canvas.rgba.begin(), s.canvas.rgba.end(), uint8_t(0));
    s.disposal = DISPOSAL_UNSPECIFIED;
    s.index = 0;
    s.shownNow = 0;
    s.decoded = 0;
}

bool GifFrames::Next() {
    State &s = *state_;
    if (!s.gif) return false;
    // The frame before goes as its disposal says.
    if (s.disposal == DISPOSE_BACKGROUND) ClearRect(s.canvas, s.shown);
    if (s.disposal == DISPOSE_PREVIOUS) s.canvas.rgba = s.before.rgba;
    s.disposal = DISPOSAL_UNSPECIFIED;
    GraphicsControlBlock control{};
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(s.gif, &record) != GIF_OK) {
            if (s.firstPass) s.dropped.push_back("what follows frame " + std::to_string(s.index - 1));
            return s.End();
        }
        if (record == TERMINATE_RECORD_TYPE) return s.End();
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType *data = nullptr;
            if (DGifGetExtension(s.gif, &code, &data) != GIF_OK) {
                s.Drop("its extension is damaged");
                return s.End();
            }
            bool loop = code == APPLICATION_EXT_FUNC_CODE && data && data[0] == 11 &&
                        std::memcmp(data + 1, "NETSCAPE2.0", 11) == 0;
            // The last graphic control before a frame is the one a browser takes.
            if (code == GRAPHICS_EXT_FUNC_CODE && data && data[0] == 4) {
                control = GraphicsControlBlock{};
                control.TransparentColor = NO_TRANSPARENT_COLOR;
                DGifExtensionToGCB(4, data + 1, &control);
            }
            for (bool first = true;; first = false) {
                if (DGifGetExtensionNext(s.gif, &data) != GIF_OK) {
                    s.Drop("its extension is damaged");
                    return s.End();
                }
                if (!data) break;
                if (loop && first && s.pendingPlays < 0 && !s.playsKnown && data[0] >= 3 && data[1] == 1) {
                    const int loops = data[2] | data[3] << 8;
                    s.pendingPlays = loops == 0 ? 0 : loops + 1;
                }
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;
        if (DGifGetImageDesc(s.gif) != GIF_OK) {
            s.Drop("its descriptor is damaged");
            return s.End();
        }
        const GifImageDesc desc = s.gif->Image;
        if (s.pendingPlays >= 0 && !s.playsKnown) s.plays = s.pendingPlays, s.playsKnown = true;
        if (desc.Width <= 0 || desc.Height <= 0) {
            s.Drop(std::to_string(desc.Width) + " x " + std::to_string(desc.Height) + " pixels");
            ++s.index;
            if (!s.SkipPixels()) return s.End();
            control = GraphicsControlBlock{};
            control.TransparentColor = NO_TRANSPARENT_COLOR;
            continue;
        }
        s.decoded += uint64_t(desc.Width) * uint64_t(desc.Height) + s.canvas.rgba.size() / 4;
        CheckInputPixels(s.path, s.decoded);
        const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : s.gif->SColorMap;
        if (control.DisposalMode == DISPOSE_PREVIOUS) s.before.rgba = s.canvas.rgba;
        s.row.resize(size_t(desc.Width));
        for (int n = 0; n < desc.Height; ++n) {
            if (DGifGetLine(s.gif, s.row.data(), desc.Width) != GIF_OK) {
                s.Drop("cut off at row " + std::to_string(n) + " of " + std::to_string(desc.Height));
                ++s.index;
                return s.End();
            }
            PaintRow(s.canvas, desc, map, desc.Interlace ? StoredRow(n, desc.Height) : n, s.row.data(),
                     control.TransparentColor);
        }
        ++s.index;
        ++s.shownNow;
        s.delay = control.DelayTime;
        s.disposal = control.DisposalMode;
        s.shown = desc;
        return true;
    }
}

GifAnimation ReadGif(const std::string &path) {
    GifFrames frames(path);
    GifAnimation animation;
    while (frames.Next()) {
        animation.frames.push_back(frames.Canvas());
        animation.delays.push_back(frames.Delay());
    }
    animation.plays = frames.Plays();
    return animation;
}

namespace {

// A thread that runs one job at a time for the writer, while the writer's
// own thread does another.
class Helper {
  public:
    Helper() : thread_([this] { Loop(); }) {}
    ~Helper() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    Helper(const Helper &) = delete;
    Helper &operator=(const Helper &) = delete;

    void Start(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            job_ = std::move(job);
            failure_ = nullptr;
            busy_ = true;
        }
        wake_.notify_one();
    }
    // Waits for the job; what it threw is thrown here.
    void Wait() {
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return !busy_; });
        if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
    }

  private:
    void Loop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return quit_ || (busy_ && job_); });
            if (quit_) return;
            std::function<void()> job = std::move(job_);
            job_ = nullptr;
            lock.unlock();
            std::exception_ptr failure;
            try {
                job();
            } catch (...) {
                failure = std::current_exception();
            }
            lock.lock();
            failure_ = failure;
            busy_ = false;
            done_.notify_one();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, done_;
    std::function<void()> job_;
    std::exception_ptr failure_;
    bool busy_ = false, quit_ = false;
    std::thread thread_; // last: it starts once the rest is made
};

} // namespace

struct GifWriter::State {
    FILE *file = nullptr;
    std::vector<uint8_t> sink; // written and not in the file yet
    int width = 0, height = 0;
    int tableSize = 256;
    ColourIndex colours{256};
    GifLzw lzw;
    Image canvas;       // what a viewer shows after the frames so far
    bool any = false;   // a frame has been written
    size_t delayAt = 0; // in the sink: the last frame's delay, which an equal frame lengthens
    int delay = 0;
    std::vector<uint8_t> rect, unchanged;
    // The encoding with unchanged pixels transparent, made beside the plain one.
    std::unique_ptr<Helper> helper;
    GifLzw keyedLzw;
    std::vector<uint8_t> keyedRect, keyed;
    // Frames of indices: what a viewer shows after them, each index made the
    // first of its colour's; each such index's place in the shared table
    // (-1 before it is first seen).
    bool indexed = false;
    bool haveColours = false;
    bool coloursDistinct = false; // then every index is the first of its colour's
    std::array<Rgb, 256> indexColours{};
    std::array<uint8_t, 256> sameColour{};
    std::array<int16_t, 256> tableIndex{};
    std::vector<uint8_t> indexCanvas, indexPicture;
    int seeThrough = -1; // the see-through index, when pixels of alpha 0 are
    int shownLeft = 0, shownTop = 0, shownWidth = 0,
        shownHeight = 0; // the rectangle of the frame in the sink
    Image before;        // with see-through pixels, what the frame in the sink shows
};

namespace {

struct Box {
    int left = 0, top = 0, width = 0, height = 0;
};

// The smallest rectangle holding every element that differs between two
// pictures of `width` x `height` elements (pixels or palette indices), rows
// one after another; empty when none.
template <typename Element>
Box ChangedBox(const Element *before, const Element *after, int width, int height) {
    int top = -1, bottom = -1, left = width, right = -1;
    for (int y = 0; y < height; ++y) {
        const Element *a = before + size_t(y) * size_t(width);
        const Element *b = after + size_t(y) * size_t(width);
        if (std::memcmp(a, b, size_t(width) * sizeof(Element)) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        int x0 = 0, x1 = width - 1;
        while (a[x0] == b[x0])
            ++x0;
        while (a[x1] == b[x1])
            --x1;
        left = std::min(left, x0), right = std::max(right, x1);
    }
    if (top < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

// The smallest rectangle holding every pixel that differs; empty when none.
Box Changed(const Image &before, const Image &after) {
    return ChangedBox(reinterpret_cast<const uint32_t *>(before.rgba.data()),
                      reinterpret_cast<const uint32_t *>(after.rgba.data()), after.width, after.height);
}

void Put16(std::vector<uint8_t> &out, int value) {
    out.push_back(uint8_t(value)), out.push_back(uint8_t(value >> 8));
}

// log2 of a table size (2 to 256).
int TableBits(int size) {
    int bits = 1;
    while ((1 << bits) < size)
        ++bits;
    return bits;
}

} // namespace

GifWriter::GifWriter(const std::string &path, int width, int height, int plays, int colours,
                     const std::string &shownAs, bool seeThrough)
    : state_(std::make_unique<State>()), path_(shownAs.empty() ? path : shownAs) {
    State &s = *state_;
    if (width < 1 || height < 1 || width > 65535 || height > 65535)
        throw InputError("cannot write " + path_ + ": a GIF holds 1 to 65535 pixels a side");
    s.width = width, s.height = height;
    s.tableSize = 2;
    while (s.tableSize < std::clamp(colours, 2, 256))
        s.tableSize *= 2;
    s.colours = ColourIndex(size_t(s.tableSize));
    if (seeThrough) {
        s.seeThrough = s.tableSize - 1;
        s.colours = ColourIndex(size_t(s.seeThrough));
    }
    s.canvas = Image(width, height);
    s.file = std::fopen(path.c_str(), "wb");
    if (!s.file) throw InputError(WriteFailure(path_, errno));
    // The header and screen descriptor; the shared table is written now and
    // filled in once every colour is known.
    const char header[] = "GIF89a";
    s.sink.insert(s.sink.end(), header, header + 6);
    Put16(s.sink, width);
    Put16(s.sink, height);
    s.sink.push_back(uint8_t(0x80 | 0x70 | (TableBits(s.tableSize) - 1)));
    s.sink.push_back(0); // background colour
    s.sink.push_back(0); // square pixels
    s.sink.resize(s.sink.size() + size_t(s.tableSize) * 3, 0);
    if (plays != 1) {
        // The count is of repeats after the first play; 0 repeats for ever.
        const int repeats = plays == 0 ? 0 : std::min(plays - 1, 65535);
        const uint8_t application[] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C',
                                       'A',  'P',  'E', '2', '.', '0', 3,   1};
        s.sink.insert(s.sink.end(), application, application + sizeof application);
        Put16(s.sink, repeats);
        s.sink.push_back(0);
    }
}

GifWriter::~GifWriter() {
    if (state_->file) std::fclose(state_->file);
}

// Moves the sink to the file.
void GifWriter::WriteOut() {
    State &s = *state_;
    if (s.sink.empty()) return;
    if (std::fwrite(s.sink.data(), 1, s.sink.size(), s.file) != s.sink.size())
        throw InputError(WriteFailure(path_, errno));
    s.sink.clear();
    s.delayAt = 0;
}

namespace {

void FrameWritten(GifWriter::State &s, int delayCentiseconds) {
    s.any = true;
    s.delay = delayCentiseconds;
}

// Writes one frame of the rectangle `box` whose shared-table indices (or
// those of its own table `local`) are `rect`, into the sink; `unchanged`
// holds 1 for each pixel of the rectangle that the viewer shows already.
void EncodeFrame(GifWriter::State &s, const Box &box, std::vector<uint8_t> &rect,
                 const std::vector<Rgb> &local, int delayCentiseconds,
                 const std::vector<uint8_t> &unchanged) {
    int tableSize = s.tableSize;
    if (!local.empty()) {
        tableSize = 2;
        while (tableSize < int(local.size()))
            tableSize *= 2;
    }
    // A transparent index: any the rectangle does not use (the table's last
    // when it can), so a full table still has one.
    int transparent = -1;
    if (s.any) {
        bool used[256] = {};
        for (uint8_t index : rect)
            used[index] = true;
        for (int i = tableSize - 1; i >= 0 && transparent < 0; --i)
            if (!used[i]) transparent = i;
    }

    // Writes the frame into `out`; the size it took, and where its delay is.
    auto put = [&](std::vector<uint8_t> &out, const std::vector<uint8_t> &pixels, int key, GifLzw &lzw,
                   size_t &delayAt) {
        const size_t before = out.size();
        // Graphic control: kept on screen (disposal 1), the delay, the key.
        const uint8_t control[] = {0x21, 0xF9, 4, uint8_t(1 << 2 | (key >= 0 ? 1 : 0))};
        out.insert(out.end(), control, control + sizeof control);
        delayAt = out.size();
        Put16(out, delayCentiseconds);
        out.push_back(uint8_t(key >= 0 ? key : 0));
        out.push_back(0);
        out.push_back(0x2C);
        Put16(out, box.left);
        Put16(out, box.top);
        Put16(out, box.width);
        Put16(out, box.height);
        if (local.empty()) {
            out.push_back(0);
        } else {
            out.push_back(uint8_t(0x80 | (TableBits(tableSize) - 1)));
            for (int i = 0; i < tableSize; ++i) {
                const Rgb c = size_t(i) < local.size() ? local[size_t(i)] : Rgb{0, 0, 0};
                out.insert(out.end(), c.begin(), c.end());
            }
        }
        lzw.Encode(pixels, TableBits(tableSize), out);
        return out.size() - before;
    };
    // Unchanged pixels are worth trying as transparent only when there are
    // a fair number of them (an eighth of the rectangle): else they hardly
    // lengthen a run, and the second encoding would cost time for nothing.
    size_t unchangedCount = 0;
    if (transparent >= 0)
        for (uint8_t same : unchanged)
            unchangedCount += same;
    if (unchangedCount * 8 < rect.size()) transparent = -1;
    if (transparent < 0) {
        put(s.sink, rect, -1, s.lzw, s.delayAt);
        return FrameWritten(s, delayCentiseconds);
    }
    // Pixels the viewer already shows may be left transparent, which gives
    // longer runs when little moves; kept only when smaller. The two
    // encodings are made at once, the keyed one on a thread of its own.
    std::vector<uint8_t> &keyedRect = s.keyedRect;
    keyedRect.resize(rect.size());
    for (size_t i = 0; i < rect.size(); ++i)
        keyedRect[i] = unchanged[i] ? uint8_t(transparent) : rect[i];
    if (!s.helper) s.helper = std::make_unique<Helper>();
    size_t keyedDelayAt = 0, keyed = 0;
    s.keyed.clear();
    s.helper->Start([&] { keyed = put(s.keyed, keyedRect, transparent, s.keyedLzw, keyedDelayAt); });
    size_t plainDelayAt = 0, plain = 0;
    try {
        plain = put(s.sink, rect, -1, s.lzw, plainDelayAt);
    } catch (...) {
        s.helper->Wait(); // it uses what this frame holds
        throw;
    }
    s.helper->Wait();
    if (keyed < plain) {
        s.sink.resize(s.sink.size() - plain);
        s.delayAt = s.sink.size() + keyedDelayAt;
        s.sink.insert(s.sink.end(), s.keyed.begin(), s.keyed.end());
    } else {
        s.delayAt = plainDelayAt;
    }
    FrameWritten(s, delayCentiseconds);
}

// A frame equal to the one on show lengthens it, while the delay fits;
// true when that is all there is to do.
bool Lengthened(GifWriter::State &s, Box &box, int delayCentiseconds) {
    if (box.width == 0 && s.delay + delayCentiseconds <= 65535) {
        s.delay += delayCentiseconds;
        s.sink[s.delayAt] = uint8_t(s.delay), s.sink[s.delayAt + 1] = uint8_t(s.delay >> 8);
        return true;
    }
    if (box.width == 0) box = {0, 0, 1, 1};
    return false;
}

// The smallest rectangle holding every index that differs; empty when none.
Box ChangedIndices(const std::vector<uint8_t> &before, const std::vector<uint8_t> &after, int width,
                   int height) {
    return ChangedBox(before.data(), after.data(), width, height);
}

} // namespace

void GifWriter::AddFrame(const Image &image, int delayCentiseconds) {
    State &s = *state_;
    if (image.width != s.width || image.height != s.height)
        throw std::invalid_argument("a GIF frame of another size");
    if (s.indexed) throw std::invalid_argument("a GIF of indexed frames given a frame of colours");
    // A delay holds at most 65535 centiseconds: a longer one goes on in
    // frames of the same picture.
    for (; delayCentiseconds > 65535; delayCentiseconds -= 65535)
        AddFrame(image, 65535);
    delayCentiseconds = std::max(delayCentiseconds, 0);
    Box box = s.any ? Changed(s.canvas, image) : Box{0, 0, image.width, image.height};
    if (Lengthened(s, box, delayCentiseconds)) return;
    if (s.seeThrough >= 0)
        return AddSeeThroughFrame(image, delayCentiseconds, box.left, box.top, box.width, box.height);
    WriteOut();

    // The rectangle's indices in the shared table when its colours fit it;
    // else a table of the frame's own.
    std::vector<Rgb> local;
    std::vector<uint8_t> &rect = s.rect;
    if (!s.colours.MapRegion(image, box.left, box.top, box.width, box.height, rect)) {
        local = BuildPalette(std::span(&image, 1), 256);
        const std::vector<uint8_t> indices = MapToPalette(image, local);
        for (int y = 0; y < box.height; ++y)
            std::memcpy(&rect[size_t(y) * size_t(box.width)],
                        &indices[size_t(box.top + y) * size_t(image.width) + size_t(box.left)],
                        size_t(box.width));
    }
    const std::vector<uint8_t> shown(local.empty() ? std::vector<uint8_t>() : rect); // before the key
    s.unchanged.resize(rect.size());
    for (int y = 0; y < box.height; ++y) {
        const uint8_t *was = s.canvas.At(box.left, box.top + y), *now = image.At(box.left, box.top + y);
        uint8_t *same = &s.unchanged[size_t(y) * size_t(box.width)];
        for (int x = 0; x < box.width; ++x)
            same[x] = std::memcmp(was + 4 * x, now + 4 * x, 4) == 0;
    }
    EncodeFrame(s, box, rect, local, delayCentiseconds, s.unchanged);
    // The viewer now shows the table's colours in the rectangle: the
    // picture's own when they came from the shared table.
    for (int y = 0; local.empty() && y < box.height; ++y)
        std::memcpy(s.canvas.At(box.left, box.top + y), image.At(box.left, box.top + y),
                    size_t(box.width) * 4);
    for (int y = 0; !local.empty() && y < box.height; ++y)
        for (int x = 0; x < box.width; ++x) {
            const Rgb &c = local[shown[size_t(y) * size_t(box.width) + size_t(x)]];
            uint8_t *p = s.canvas.At(box.left + x, box.top + y);
            p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
        }
}

void GifWriter::AddFrame(const IndexedImage &image, int delayCentiseconds) {
    State &s = *state_;
    if (image.width != s.width || image.height != s.height ||
        image.indices.size() != size_t(s.width) * size_t(s.height))
        throw std::invalid_argument("a GIF frame of another size");
    if ((s.any && !s.indexed) || s.seeThrough >= 0)
        throw std::invalid_argument("a GIF of colour frames given a frame of indices");
    s.indexed = true;
    for (; delayCentiseconds > 65535; delayCentiseconds -= 65535)
        AddFrame(image, 65535);
    delayCentiseconds = std::max(delayCentiseconds, 0);

    // Indices of one colour become one, the first of them, so that two
    // pictures are equal where their colours are.
    if (!s.haveColours || image.colours != s.indexColours) {
        s.indexColours = image.colours;
        s.haveColours = true;
        for (size_t i = 0; i < 256; ++i) {
            size_t first = 0;
            while (s.indexColours[first] != s.indexColours[i])
                ++first;
            s.sameColour[i] = uint8_t(first);
        }
        s.tableIndex.fill(-1);
        s.coloursDistinct = true;
        for (size_t i = 0; i < 256; ++i)
            s.coloursDistinct = s.coloursDistinct && s.sameColour[i] == i;
    }
    if (!s.coloursDistinct) {
        s.indexPicture.resize(image.indices.size());
        const uint8_t *from = image.indices.data(), *same = s.sameColour.data();
        uint8_t *to = s.indexPicture.data();
        for (size_t i = 0, n = image.indices.size(); i < n; ++i)
            to[i] = same[from[i]];
    }
    const std::vector<uint8_t> &picture = s.coloursDistinct ? image.indices : s.indexPicture;

    if (s.indexCanvas.size() != picture.size()) s.indexCanvas.assign(picture.size(), 0);
    Box box =
        s.any ? ChangedIndices(s.indexCanvas, picture, s.width, s.height) : Box{0, 0, s.width, s.height};
    if (Lengthened(s, box, delayCentiseconds)) return;
    WriteOut();

    // Each colour takes its place in the shared table as it is first seen,
    // row by row through the rectangle, as pictures of colours do.
    std::vector<uint8_t> &rect = s.rect;
    rect.resize(size_t(box.width) * size_t(box.height));
    uint8_t *out = rect.data();
    for (int y = box.top; y < box.top + box.height; ++y) {
        const uint8_t *row = picture.data() + size_t(y) * size_t(s.width) + size_t(box.left);
        for (int x = 0; x < box.width; ++x) {
            int16_t &index = s.tableIndex[row[x]];
            if (index < 0) {
                const Rgb &c = s.indexColours[row[x]];
                index = int16_t(s.colours.Find(uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]));
                if (index < 0)
                    throw std::invalid_argument("a GIF frame of more colours than its table holds");
            }
            *out++ = uint8_t(index);
        }
    }
    s.unchanged.resize(rect.size());
    for (int y = 0; y < box.height; ++y) {
        const size_t at = size_t(box.top + y) * size_t(s.width) + size_t(box.left);
        const uint8_t *was = &s.indexCanvas[at], *now = &picture[at];
        uint8_t *same = &s.unchanged[size_t(y) * size_t(box.width)];
        for (int x = 0; x < box.width; ++x)
            same[x] = was[x] == now[x];
    }
    EncodeFrame(s, box, rect, {}, delayCentiseconds, s.unchanged);
    for (int y = box.top; y < box.top + box.height; ++y) {
        const size_t at = size_t(y) * size_t(s.width) + size_t(box.left);
        std::memcpy(&s.indexCanvas[at], &picture[at], size_t(box.width));
    }
}

// Frames with see-through pixels, each drawn as its changed rectangle over
// what the viewer shows. Where pixels turn clear and all lie in the
// rectangle of the frame before (still in the sink), that frame is cleared
// once shown (disposal 2) and the new one drawn over what is left; else the
// frame before is written again whole and cleared, and the new one drawn
// whole on the clear screen. Either way a pixel clear in a frame is clear
// beneath it.
void GifWriter::AddSeeThroughFrame(const Image &image, int delayCentiseconds, int left, int top, int width,
                                   int height) {
    State &s = *state_;
    bool turnsClear = false, inShown = true;
    for (int y = 0; s.any && y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (s.canvas.At(x, y)[3] != 0 && image.At(x, y)[3] == 0) {
                turnsClear = true;
                inShown = inShown && x >= s.shownLeft && x < s.shownLeft + s.shownWidth && y >= s.shownTop &&
                          y < s.shownTop + s.shownHeight;
            }
    bool whole = !s.any || (turnsClear && !inShown);
    if (s.any) s.before = s.canvas;
    if (turnsClear && inShown) {
        // The frame before is cleared once shown: the viewer then shows the
        // rest, and the new frame is what differs from that.
        s.sink[s.delayAt - 1] = uint8_t(2 << 2 | 1);
        for (int y = s.shownTop; y < s.shownTop + s.shownHeight; ++y)
            std::memset(s.canvas.At(s.shownLeft, y), 0, size_t(s.shownWidth) * 4);
        const Box box = Changed(s.canvas, image);
        left = box.left, top = box.top, width = box.width, height = box.height;
        if (width == 0) left = 0, top = 0, width = 1, height = 1;
    }
    if (whole) left = 0, top = 0, width = image.width, height = image.height;
    // The rectangle's indices in the shared table: clear pixels, and those
    // the viewer already shows, the see-through index.
    std::vector<uint8_t> &rect = s.rect;
    rect.resize(size_t(width) * size_t(height));
    bool fits = true;
    for (int y = 0; y < height && fits; ++y)
        for (int x = 0; x < width && fits; ++x) {
            const uint8_t *p = image.At(left + x, top + y);
            uint8_t &out = rect[size_t(y) * size_t(width) + size_t(x)];
            const bool shown = s.any && !whole && std::memcmp(s.canvas.At(left + x, top + y), p, 4) == 0;
            if (p[3] == 0 || shown) {
                out = uint8_t(s.seeThrough);
                continue;
            }
            const int at = s.colours.Find(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
            fits = at >= 0;
            out = uint8_t(at);
        }
    if (whole || !fits) {
        if (s.any) {
            // The frame before, again, whole and cleared once shown; this
            // one whole on the clear screen.
            s.sink.clear();
            PutSeeThroughWhole(s.before, s.delay, 2);
        }
        WriteOut();
        PutSeeThroughWhole(image, delayCentiseconds, 1);
        left = 0, top = 0, width = image.width, height = image.height;
    } else {
        WriteOut();
        PutSeeThroughRect(rect, left, top, width, height, s.tableSize, s.seeThrough, {}, delayCentiseconds,
                          1);
    }
    s.shownLeft = left, s.shownTop = top, s.shownWidth = width, s.shownHeight = height;
    s.canvas = image; // what the viewer shows now
    s.any = true;
    s.delay = delayCentiseconds;
}

// `image` whole, clear pixels see-through, in the shared table when its
// colours fit it, else in a table of its own.
void GifWriter::PutSeeThroughWhole(const Image &image, int delayCentiseconds, int disposal) {
    State &s = *state_;
    const size_t pixels = size_t(image.width) * size_t(image.height);
    std::vector<uint8_t> &rect = s.rect;
    rect.resize(pixels);
    bool fits = true;
    for (size_t i = 0; i < pixels && fits; ++i) {
        const uint8_t *p = &image.rgba[i * 4];
        const int at =
            p[3] == 0 ? s.seeThrough : s.colours.Find(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
        fits = at >= 0;
        rect[i] = uint8_t(at);
    }
    if (fits)
        return PutSeeThroughRect(rect, 0, 0, image.width, image.height, s.tableSize, s.seeThrough, {},
                                 delayCentiseconds, disposal);
    // More colours than the shared table holds beside the clear index: a
    // table of the frame's own, the clear index past its colours.
    Image opaque = image;
    for (size_t i = 0; i < pixels; ++i)
        opaque.rgba[i * 4 + 3] = 255;
    const std::vector<Rgb> local = BuildPalette(std::span(&opaque, 1), 255);
    const std::vector<uint8_t> indices = MapToPalette(opaque, local);
    for (size_t i = 0; i < pixels; ++i)
        rect[i] = image.rgba[i * 4 + 3] == 0 ? uint8_t(local.size()) : indices[i];
    int tableSize = 2;
    while (tableSize < int(local.size()) + 1)
        tableSize *= 2;
    PutSeeThroughRect(rect, 0, 0, image.width, image.height, tableSize, int(local.size()), local,
                      delayCentiseconds, disposal);
}

void GifWriter::PutSeeThroughRect(const std::vector<uint8_t> &indices, int left, int top, int width,
                                  int height, int tableSize, int key, const std::vector<Rgb> &local,
                                  int delayCentiseconds, int disposal) {
    State &s = *state_;
    // Graphic control: the disposal, the delay, the key.
    const uint8_t control[] = {0x21, 0xF9, 4, uint8_t(disposal << 2 | 1)};
    s.sink.insert(s.sink.end(), control, control + sizeof control);
    s.delayAt = s.sink.size();
    Put16(s.sink, delayCentiseconds);
    s.sink.push_back(uint8_t(key));
    s.sink.push_back(0);
    s.sink.push_back(0x2C);
    Put16(s.sink, left);
    Put16(s.sink, top);
    Put16(s.sink, width);
    Put16(s.sink, height);
    if (local.empty()) {
        s.sink.push_back(0);
    } else {
        s.sink.push_back(uint8_t(0x80 | (TableBits(tableSize) - 1)));
        for (int i = 0; i < tableSize; ++i) {
            const Rgb c = size_t(i) < local.size() ? local[size_t(i)] : Rgb{0, 0, 0};
            s.sink.insert(s.sink.end(), c.begin(), c.end());
        }
    }
    s.lzw.Encode(indices, TableBits(tableSize), s.sink);
}

void GifWriter::Finish() {
    State &s = *state_;
    s.sink.push_back(0x3B); // the trailer
    WriteOut();
    // The shared table, now that its colours are known: after the 6-byte
    // header and the 7-byte screen descriptor.
    std::vector<uint8_t> table(size_t(s.tableSize) * 3, 0);
    const auto &palette = s.colours.Palette();
    for (size_t i = 0; i < palette.size(); ++i)
        std::memcpy(&table[i * 3], palette[i].data(), 3);
    if (std::fseek(s.file, 13, SEEK_SET) != 0 ||
        std::fwrite(table.data(), 1, table.size(), s.file) != table.size())
        throw InputError(WriteFailure(path_, errno));
    FILE *file = s.file;
    s.file = nullptr;
    if (std::fflush(file) != 0 || std::ferror(file)) {
        const int failure = errno;
        std::fclose(file);
        throw InputError(WriteFailure(path_, failure));
    }
    if (std::fclose(file) != 0) throw InputError(WriteFailure(path_, errno));
}

} // namespace vornfilm::cli
