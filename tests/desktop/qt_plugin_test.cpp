// The Qt image plugin as Qt applications use it: QImageReader reads every
// frame of a film with its count, delay and loops, and QMovie plays it, on
// the offscreen platform, against what `vornfilm export` draws of the same
// films. Runs with QT_PLUGIN_PATH at the built plugin.
//   desktop_qtN_plugin FILMS_DIR
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMovie>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <map>
#include <string>
#include <vector>

namespace {

// Set by main before the tests run; Samples and FilmPath build their paths from it.
QString filmsDir;

// Width and height are display sizes, after any doubling, so they compare directly with what the
// reader reports.
struct Sample {
    QString name;
    int frames, width, height, periodMs;
};

// The films that desktop_plugin_films wrote, by their NAME.txt.
std::vector<Sample> Samples() {
    std::vector<Sample> samples;
    // Only films with a .txt beside them are listed, which keeps the bad, cut, huge and large ones
    // out of the loops over samples.
    for (const QString &txt : QDir(filmsDir).entryList({"*.txt"}, QDir::Files, QDir::Name)) {
        QFile file(filmsDir + "/" + txt);
        if (!file.open(QIODevice::ReadOnly)) continue;
        QTextStream in(&file);
        // Dropping the four characters of ".txt" leaves the name that FilmPath expects.
        Sample s{txt.chopped(4), 0, 0, 0, 0};
        in >> s.frames >> s.width >> s.height >> s.periodMs;
        samples.push_back(s);
    }
    return samples;
}

QString FilmPath(const QString &name) {
    return filmsDir + "/" + name + ".film";
}

// Every frame as `vornfilm export` draws it.
const std::vector<QImage> &Exported(const QString &name) {
    // Each film is exported on first use and kept for the later tests. A std::map does not move
    // its entries when others are added, so the references handed out stay valid.
    static std::map<QString, std::vector<QImage>> cache;
    static QTemporaryDir scratch;
    auto found = cache.find(name);
    if (found != cache.end()) return found->second;
    const QString out = scratch.path() + "/" + name;
    QDir().mkpath(out);
    // The exit code is not looked at: a failed export shows up as a wrong frame count in the
    // reader test. The zero-padded numbers make the name order below the frame order.
    QProcess::execute(VORNFILM_PROGRAM, {"export", FilmPath(name), "-o", out + "/f%04d.png"});
    std::vector<QImage> frames;
    for (const QString &png : QDir(out).entryList({"f*.png"}, QDir::Files, QDir::Name))
        frames.push_back(QImage(out + "/" + png).convertToFormat(QImage::Format_RGB32));
    return cache[name] = frames;
}

::testing::AssertionResult Same(const QImage &want, const QImage &got) {
    // Both sides go to one format, so a difference in pixel layout alone does not count as a
    // difference in colour.
    const QImage a = want.convertToFormat(QImage::Format_RGB32),
                 b = got.convertToFormat(QImage::Format_RGB32);
    // Sizes come first, because the loops run over the wanted image and would otherwise read
    // outside a smaller one.
    if (a.size() != b.size())
        return ::testing::AssertionFailure() << "size " << b.width() << " x " << b.height() << ", want "
                                             << a.width() << " x " << a.height();
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return ::testing::AssertionFailure() << "pixel " << x << "," << y << " is " << std::hex
                                                     << b.pixel(x, y) << ", want " << a.pixel(x, y);
    return ::testing::AssertionSuccess();
}

TEST(QtPlugin, ReaderReadsEveryFrameWithItsTiming) {
    const auto samples = Samples();
    // With no samples the loop below would pass without testing anything.
    ASSERT_FALSE(samples.empty());
    for (const Sample &s : samples) {
        // Known by its content under another name, as by its own.
        const QString other = QDir::tempPath() + "/" + s.name + "-" +
                              QString::number(QCoreApplication::applicationPid()) + ".bin";
        // QFile::copy does not overwrite, so a file left under this name has to go first.
        QFile::remove(other);
        ASSERT_TRUE(QFile::copy(FilmPath(s.name), other));
        for (const QString &path : {FilmPath(s.name), other}) {
            SCOPED_TRACE(path.toStdString());
            const auto &want = Exported(s.name);
            // Checked before the loop, which indexes the exported frames by number.
            ASSERT_EQ(int(want.size()), s.frames);
            QImageReader reader(path);
            ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
            EXPECT_EQ(reader.format(), QByteArray("film"));
            EXPECT_TRUE(reader.supportsAnimation());
            EXPECT_EQ(reader.imageCount(), s.frames);
            // In Qt -1 means looping without end; a still has nothing to repeat and gives 0.
            EXPECT_EQ(reader.loopCount(), s.frames > 1 ? -1 : 0);
            EXPECT_EQ(reader.nextImageDelay(), s.periodMs);
            EXPECT_EQ(reader.size(), QSize(s.width, s.height));
            for (int f = 0; f < s.frames; ++f) {
                // Before each read the number is that of the frame about to be returned.
                EXPECT_EQ(reader.currentImageNumber(), f);
                const QImage image = reader.read();
                ASSERT_FALSE(image.isNull()) << "frame " << f << ": " << reader.errorString().toStdString();
                EXPECT_TRUE(Same(want[size_t(f)], image)) << "frame " << f;
            }
            // The reader stops after the last frame even though the loop count is endless:
            // starting again is left to the caller, by a jump.
            EXPECT_FALSE(reader.canRead());
            EXPECT_TRUE(reader.read().isNull());
            // Back to any frame.
            ASSERT_TRUE(reader.jumpToImage(s.frames - 1));
            EXPECT_TRUE(Same(want.back(), reader.read()));
            EXPECT_FALSE(reader.jumpToImage(s.frames));
        }
        QFile::remove(other);
    }
}

TEST(QtPlugin, MoviePlaysInOrderAndLoops) {
    for (const Sample &s : Samples()) {
        // A still has no second frame, so neither order nor looping can be seen.
        if (s.frames < 2) continue;
        SCOPED_TRACE(s.name.toStdString());
        QMovie movie(FilmPath(s.name));
        ASSERT_TRUE(movie.isValid());
        EXPECT_EQ(movie.frameCount(), s.frames);
        movie.setSpeed(400); // a quarter of each period
        std::vector<int> numbers;
        std::vector<QImage> images;
        // The image is taken inside the signal, while the movie still stands on that frame.
        QObject::connect(&movie, &QMovie::frameChanged, [&](int frame) {
            numbers.push_back(frame);
            images.push_back(movie.currentImage());
        });
        movie.start();
        QElapsedTimer waited;
        waited.start();
        // Six frames make eight changes: 0 to 5, then 0 and 1, which proves the wrap.
        const size_t wanted = size_t(s.frames) + 2; // once through and two frames on
        // The movie's timer needs a running event loop, so events are processed here; the 20
        // seconds keep a stalled movie from hanging the test.
        while (numbers.size() < wanted && waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        movie.stop();
        ASSERT_GE(numbers.size(), wanted);
        for (size_t i = 0; i < wanted; ++i) {
            EXPECT_EQ(numbers[i], int(i % size_t(s.frames)));
            EXPECT_TRUE(Same(Exported(s.name)[i % size_t(s.frames)], images[i])) << "change " << i;
        }
    }
}

TEST(QtPlugin, NamesItsFormatAndMimeType) {
    EXPECT_TRUE(QImageReader::supportedImageFormats().contains("film"));
    EXPECT_TRUE(QImageReader::supportedMimeTypes().contains("video/x-vornfilm"));
}

// canRead goes by the first bytes alone, so the cut and the huge film pass it even though reading
// them fails. A null image and a count of 0 are what mark a refused film.
TEST(QtPlugin, BadFilmsAreRefused) {
    struct Case {
        const char *name;
        bool looksLikeFilm; // by its first bytes
    };
    const Case cases[] = {{"bad", false}, {"cut", true}, {"huge", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QImageReader byContent(FilmPath(c.name));
        EXPECT_TRUE(byContent.read().isNull());
        // Naming the format does not get round the content check: the text file still cannot be
        // read.
        QImageReader asFilm(FilmPath(c.name), "film");
        EXPECT_EQ(asFilm.canRead(), c.looksLikeFilm);
        EXPECT_TRUE(asFilm.read().isNull());
        EXPECT_EQ(asFilm.imageCount(), 0);
    }
}

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
TEST(QtPlugin, FramesKeepToTheReadersAllocationLimit) {
    // The limit holds for the whole process, so it is saved here and put back at the end for other
    // tests.
    const int limit = QImageReader::allocationLimit();
    QImageReader::setAllocationLimit(1); // MiB: under the frame's 4
    EXPECT_TRUE(QImageReader(FilmPath("large")).read().isNull());
    // The same film must now open, which shows that the limit caused the refusal above. Its 512 x
    // 512 pixels are doubled both ways.
    QImageReader::setAllocationLimit(0); // none
    const QImage frame = QImageReader(FilmPath("large")).read();
    EXPECT_EQ(frame.size(), QSize(1024, 1024));
    QImageReader::setAllocationLimit(limit);
}
#endif

} // namespace

int main(int argc, char **argv) {
    // Image plugins and QMovie need the application object, so it is made before any test runs.
    QGuiApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    // Counted only now, because Qt and GoogleTest have by then taken their own options out of
    // argv.
    if (argc != 2) {
        fprintf(stderr, "usage: %s FILMS_DIR\n", argv[0]);
        return 2;
    }
    filmsDir = QString::fromLocal8Bit(argv[1]);
    return RUN_ALL_TESTS();
}
