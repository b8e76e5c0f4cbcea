/*
 * Gives Qt the frames of a film as QImages. The film is not streamed: the first call that needs
 * its contents goes through Open(), which drains the device into memory and builds frames_, and
 * later calls work from that object alone. read() and the jumps share next_ as their position. A
 * failed load is remembered in failed_, after which the queries fall back to empty or zero values.
 */
#include "film_io_handler.hpp"

#include <QIODevice>
#include <QImage>
#include <QVariant>
#include <QtGlobal>

#include <limits>
#include <string>
#include <vector>

#include "film_signature.hpp"
#include "host/host_rules.hpp"

namespace vornfilm::desktop {
namespace {

// The library takes films of up to 4 GiB - 1 bytes.
constexpr qint64 kMaxFileBytes = std::numeric_limits<uint32_t>::max();

// The size test up front spares a pointless read but works only for random-access devices. The
// test inside the loop holds for sequential ones too, and runs before the insert so that `bytes`
// never passes the limit.
bool ReadAll(QIODevice *device, std::vector<uint8_t> &bytes) {
    if (!device->isSequential() && device->size() - device->pos() > kMaxFileBytes) return false;
    char block[1 << 16];
    for (;;) {
        const qint64 got = device->read(block, sizeof block);
        if (got < 0) return false;
        if (got == 0) return true;
        if (qint64(bytes.size()) + got > kMaxFileBytes) return false;
        bytes.insert(bytes.end(), block, block + got);
    }
}

} // namespace

FilmIOHandler::FilmIOHandler() = default;
FilmIOHandler::~FilmIOHandler() = default;

bool FilmIOHandler::CanRead(QIODevice *device) {
    if (!device) return false;
    // Near the device's end peek() may return fewer bytes than asked, so the actual count is
    // passed on.
    const QByteArray head = device->peek(qint64(kSignatureBytes));
    return LooksLikeFilm(reinterpret_cast<const uint8_t *>(head.constData()), size_t(head.size()));
}

bool FilmIOHandler::canRead() const {
    // Once loaded, the device has been consumed and can't be peeked at again, so the position
    // decides: with 30 frames this turns false when next_ reaches 30.
    if (frames_) return next_ < frames_->FrameCount();
    if (failed_ || !CanRead(device())) return false;
    setFormat("film");
    return true;
}

bool FilmIOHandler::Open() const {
    if (frames_) return true;
    if (failed_ || !device()) return false;
    // Set before the device is touched and cleared only on success, since a half-read device can't
    // be read again from the start. A missing device returns earlier and leaves a later attempt
    // possible.
    failed_ = true;
    std::vector<uint8_t> bytes;
    if (!ReadAll(device(), bytes)) {
        qWarning("vornfilm: the film cannot be read whole");
        return false;
    }
    std::string reason;
    bool overLimit = false;
    frames_ = FilmFrames::Open(bytes, reason, overLimit);
    if (!frames_) {
        qWarning("vornfilm: cannot show the film: %s", reason.c_str());
        return false;
    }
    // Exceeding the limit only warns; the film stays open.
    if (overLimit)
        qWarning("vornfilm: frames of %d x %d pixels are over the limit of %llu", frames_->Width(),
                 frames_->Height(), static_cast<unsigned long long>(host::kDefaultMaxPixels));
    failed_ = false;
    return true;
}

bool FilmIOHandler::read(QImage *image) {
    if (!Open() || next_ >= frames_->FrameCount()) return false;
    QImage frame;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 holds every picture a plugin makes to QImageReader's allocation limit.
    if (!allocateImage(QSize(frames_->Width(), frames_->Height()), QImage::Format_RGBX8888, &frame))
        return false;
#else
    frame = QImage(frames_->Width(), frames_->Height(), QImage::Format_RGBX8888);
    if (frame.isNull()) return false; // no memory for it
#endif
    // Rows are bytesPerLine() apart. A failed draw leaves both *image and next_ unchanged.
    if (!frames_->Draw(next_, frame.bits(), size_t(frame.bytesPerLine()))) return false;
    *image = frame;
    ++next_;
    return true;
}

bool FilmIOHandler::supportsOption(ImageOption option) const {
    return option == Size || option == Animation || option == ImageFormat;
}

QVariant FilmIOHandler::option(ImageOption option) const {
    // Answered without loading the film.
    if (option == Animation) return true;
    if (!Open()) return {};
    if (option == Size) return QSize(frames_->Width(), frames_->Height());
    if (option == ImageFormat) return QImage::Format_RGBX8888;
    return {};
}

int FilmIOHandler::imageCount() const {
    return Open() ? frames_->FrameCount() : 0;
}

// A film plays for ever, as its players loop it.
int FilmIOHandler::loopCount() const {
    // Qt takes -1 as endless looping; a single frame gets 0.
    return Open() && frames_->FrameCount() > 1 ? -1 : 0;
}

int FilmIOHandler::nextImageDelay() const {
    return Open() ? frames_->PeriodMs() : 0;
}

int FilmIOHandler::currentImageNumber() const {
    return next_;
}

QRect FilmIOHandler::currentImageRect() const {
    return Open() ? QRect(0, 0, frames_->Width(), frames_->Height()) : QRect();
}

bool FilmIOHandler::jumpToImage(int imageNumber) {
    // A refused jump keeps the old position.
    if (!Open() || imageNumber < 0 || imageNumber >= frames_->FrameCount()) return false;
    next_ = imageNumber;
    return true;
}

bool FilmIOHandler::jumpToNextImage() {
    return jumpToImage(next_ + 1);
}

} // namespace vornfilm::desktop
