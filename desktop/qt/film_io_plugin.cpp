// The Qt image plugin for films (imageformats/libvornfilm.so), built from
// this source for Qt 5 and Qt 6.
#include <QImageIOPlugin>

#include "film_io_handler.hpp"

namespace vornfilm::desktop {

// Offers reading only, and hands each device to a FilmIOHandler of its own.
class FilmIOPlugin : public QImageIOPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QImageIOHandlerFactoryInterface_iid FILE "vornfilm.json")

  public:
    Capabilities capabilities(QIODevice *device, const QByteArray &format) const override {
        // A caller that names the format gets its answer without a device. The content is examined
        // only when no format is given; other names get no capabilities.
        if (format == "film") return CanRead;
        if (!format.isEmpty() || !device || !device->isOpen() || !device->isReadable()) return {};
        return FilmIOHandler::CanRead(device) ? CanRead : Capabilities();
    }

    // The caller owns the returned handler. Nothing is read from the device here.
    QImageIOHandler *create(QIODevice *device, const QByteArray &format) const override {
        auto *handler = new FilmIOHandler;
        handler->setDevice(device);
        handler->setFormat(format.isEmpty() ? QByteArray("film") : format);
        return handler;
    }
};

} // namespace vornfilm::desktop

#include "film_io_plugin.moc"
