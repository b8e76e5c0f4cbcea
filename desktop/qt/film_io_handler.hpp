// A film read by Qt's image framework: QImageReader and QMovie read its
// frames one after another, each shown for the film's period, looping for
// ever.
#pragma once

#include <QImageIOHandler>

#include <memory>

#include "film_frames.hpp"

namespace vornfilm::desktop {

class FilmIOHandler : public QImageIOHandler {
  public:
    FilmIOHandler();
    ~FilmIOHandler() override;

    // Whether the device's next bytes begin a film; leaves them unread.
    static bool CanRead(QIODevice *device);

    bool canRead() const override;
    bool read(QImage *image) override;

    bool supportsOption(ImageOption option) const override;
    QVariant option(ImageOption option) const override;

    int imageCount() const override;
    int loopCount() const override;
    int nextImageDelay() const override;
    int currentImageNumber() const override;
    QRect currentImageRect() const override;
    bool jumpToImage(int imageNumber) override;
    bool jumpToNextImage() override;

  private:
    // Reads and opens the whole film on first use; false when it cannot.
    bool Open() const;

    mutable std::unique_ptr<FilmFrames> frames_;
    mutable bool failed_ = false;
    int next_ = 0; // the frame that read() gives next
};

} // namespace vornfilm::desktop
