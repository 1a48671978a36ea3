// Export throughput: 100 generated 12-megapixel JPEGs exported with a frame, a shape and both
// texts, then the same composition made by ImageMagick's convert for a few photos. Also prints
// the export's peak memory (goal: below 1 GB with any number of render threads), where one
// photo's time goes, and the PNG filters and deflate levels measured on rendered pictures.
// Usage: bench_export [photos] [imagemagick photos] [render threads] [memory budget MB]
//        (default: 100 4 cores, the export's own budget)

#include "base/app_paths.h"
#include "base/file_system.h"
#include "base/json_values.h"
#include "design/design_fonts.h"
#include "design/design_geometry.h"
#include "design/display_layout.h"
#include "design/picture_decoder.h"
#include "event/event_files.h"
#include "export/display_photo_renderer.h"
#include "export/display_png_encoder.h"
#include "export/event_export_service.h"

#include <QBuffer>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#ifdef Q_OS_WIN
// psapi.h needs the types windows.h declares.
// clang-format off
#include <windows.h>
#include <psapi.h>
// clang-format on
#else
#include <sys/resource.h>
#endif

using namespace glimmora;

namespace {

// The same frame file goes into the event's design and into the ImageMagick command, so both
// compose the same picture.
const QString frameAsset = QStringLiteral(GLIMMORA_SOURCE_DIR "/assets/frames/heart_frame_1.png");
// ImageMagick is given font files, while the design names families. These two must stay the files
// of the "Poppins" and "Caveat" families set in makeEvent, or the two compositions would differ.
const QString nameFontFile = QStringLiteral("Poppins_600SemiBold.ttf");
const QString messageFontFile = QStringLiteral("Caveat_600SemiBold.ttf");

// The highest memory use since the process started, not the current one; it does not fall when
// memory is released.
double peakMemoryMb() {
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters{};
    GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return counters.PeakWorkingSetSize / (1024.0 * 1024.0);
#else
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024.0; // kilobytes here
#endif
}

// Starts a new peak, so the export's own is measured (Linux only; elsewhere the peak includes
// generating the photos).
void resetPeakMemory() {
#ifdef Q_OS_LINUX
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly)) {
        // Writing 5 makes the kernel set the process's high-water mark, VmHWM, back to its current
        // resident size; peakMemoryNowMb reads that mark later. If the file cannot be opened, the
        // old peak simply remains.
        clearRefs.write("5");
    }
#endif
}

// Prefers the mark that resetPeakMemory can lower and falls back to the peak of the whole process
// where it cannot be read. The line counts in kB, so 524288 becomes 512 MB.
double peakMemoryNowMb() {
#ifdef Q_OS_LINUX
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : status.readAll().split('\n')) {
            if (line.startsWith("VmHWM:")) {
                return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
            }
        }
    }
#endif
    return peakMemoryMb();
}

// A camera-like picture: gradients, shapes and fine grain, so decoding and encoding cost what
// they cost for real photos. Each photo differs a little.
QByteArray photoJpeg(const QImage& base, int index) {
    // Works on a copy, so the base scene stays clean for the next photo and the ellipses do not
    // pile up from one to the next.
    QImage image = base.copy();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Seeding by index makes photos differ from one another, yet photo 5 is the same in each run,
    // which keeps runs comparable.
    QRandomGenerator random(index + 1);
    for (int i = 0; i < 12; ++i) {
        painter.setBrush(QColor::fromHsv(random.bounded(360), 160, 220, 140));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(random.bounded(4000), random.bounded(3000)),
                            150 + random.bounded(400), 150 + random.bounded(400));
    }
    // The painter has to be finished with the image before it is encoded.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

// Made once for all photos, because the grain takes a random number for each of the 12 million
// pixels; photoJpeg then adds only what differs.
QImage baseScene() {
    QImage image(4000, 3000, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient sky(0, 0, 0, 3000);
    sky.setColorAt(0, QColor(40, 90, 200));
    sky.setColorAt(1, QColor(250, 180, 120));
    painter.fillRect(image.rect(), sky);
    // Painting ends here because the loop below writes to the pixel rows directly.
    painter.end();
    QRandomGenerator random(42);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Gives -12 to 12. The same amount is added to red, green and blue, so the grain
            // changes brightness rather than colour.
            const int grain = int(random.bounded(25)) - 12;
            const QRgb p = row[x];
            // The limits keep a channel from leaving its range: 250 with a grain of 12 would be
            // 262 and is held at 255, where an unchecked value would spill over.
            row[x] = qRgb(qBound(0, qRed(p) + grain, 255), qBound(0, qGreen(p) + grain, 255),
                          qBound(0, qBlue(p) + grain, 255));
        }
    }
    return image;
}

// A short write counts as a failure as well, since a truncated photo or record would distort the
// export's figures without being noticed.
void writeOrDie(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// Creates the event on the disk and fills its Photos folder with pairs of a JPEG and a JSON record
// of the same base name. The export and the later measurements all read these files.
EventModel makeEvent(const QString& location, int photos) {
    EventDesign::Fields design;
    design.selectedShape = QStringLiteral("Heart");
    design.framePath = frameAsset;
    design.nameFontFamily = QStringLiteral("Poppins");
    design.messageFontFamily = QStringLiteral("Caveat");
    design.nameTextColor = QStringLiteral("Yellow");
    const EventModel event = EventFiles::createEvent({.design = EventDesign(design),
                                                      .eventDate = DateTime::nowLocal(),
                                                      .eventName = QStringLiteral("Bench Gala"),
                                                      .saveLocation = location});
    const QString photosFolder = joinPath(event.eventFolderPath(), QStringLiteral("Photos"));
    QDir().mkpath(photosFolder);
    std::printf("Generating %d photos of 4000 x 3000...\n", photos);
    std::fflush(stdout);
    const QImage base = baseScene();
    for (int i = 0; i < photos; ++i) {
        // At least three digits: 7 becomes "007", and 1000 stays "1000". The ImageMagick, split
        // and filter measurements build the same name to find the photos, so a change here has to
        // be made there too.
        const QString id = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        writeOrDie(joinPath(photosFolder, "photo_" + id + ".jpg"), photoJpeg(base, i));
        Json record = Json::object();
        record["eventId"] = event.eventId().toStdString();
        record["submissionId"] = id.toStdString();
        record["photoFileName"] = ("photo_" + id + ".jpg").toStdString();
        record["guestName"] = "Guest Number " + id.toStdString();
        record["guestMessage"] = "What a wonderful evening, thank you for having us!";
        record["deviceId"] = nullptr;
        // The remainder keeps the minutes valid with more than 60 photos: photo 75 gets 10:15.
        record["uploadedAt"] = QStringLiteral("2026-03-07T10:%1:00.000Z")
                                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                                   .toStdString();
        writeOrDie(joinPath(photosFolder, "photo_" + id + ".json"), dumpJson(record));
    }
    return event;
}

// The event and the destination are taken by value because a coroutine can be suspended and resume
// after its caller's expression has ended. The result is written only once the export has
// completed, so after an exception it still has the caller's starting value.
QCoro::Task<> runExport(EventModel event, QString destination, int threads, qint64 budget,
                        double& seconds) {
    EventExportService service;
    service.setRenderThreadCount(threads);
    service.setRenderMemoryBudget(budget);
    QElapsedTimer clock;
    clock.start();
    // The service is a local of the coroutine and so lives on while the export is awaited.
    // Progress goes to stderr, rewriting one line, which keeps stdout for the results.
    co_await service.exportEvent(destination, event, [](int done, int total) {
        if (done % 10 == 0 || done == total) {
            std::fprintf(stderr, "\r  %d/%d", done, total);
        }
    });
    seconds = clock.elapsed() / 1000.0;
    std::fprintf(stderr, "\n");
}

// The same composition with ImageMagick: cover crop to 1000 x 1000, the heart as a mask, the
// frame over it on the grown canvas, and the two text lines. Returns seconds per photo.
double imageMagickSecondsPerPhoto(const EventModel& event, const QString& work, int photos) {
    // A missing program is reported as -1, the same value as a failed run, and main then prints no
    // ratio.
    const QString convert = QStandardPaths::findExecutable(QStringLiteral("convert"));
    if (convert.isEmpty()) {
        return -1;
    }
    const QString mask = joinPath(work, QStringLiteral("heart_mask.png"));
    createShapeTemplate(PhotoShape::Heart).save(mask, "PNG");
    const QImage frame(frameAsset);
    const DisplayLayout layout = DisplayLayout::compute(event.design(), frame.size());
    // The frame and the text lines get the same shift in the arguments below, so the layers keep
    // their places relative to one another on the grown canvas.
    const QPointF photoAt = layout.photoRect.topLeft() + layout.shift;
    const QString fonts = DesignFonts::bundleFolder();
    // Started after the mask has been saved and the layout computed, so only the convert runs are
    // timed, including the start of each process.
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < photos; ++i) {
        const QString id = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString photo =
            joinPath(event.eventFolderPath(), QStringLiteral("Photos"), "photo_" + id + ".jpg");
        // The order is part of the command. Inside the parentheses the photo alone is scaled to
        // cover the square, cut and masked: 4000 x 3000 becomes about 1333 x 1000, then 1000 x
        // 1000. Gravity and compose settings stay in force until changed, so both are set anew
        // after the parentheses, before the photo is placed on the canvas.
        const QStringList arguments = {
            QStringLiteral("-size"),
            QStringLiteral("%1x%2")
                .arg(layout.outputPixels.width())
                .arg(layout.outputPixels.height()),
            QStringLiteral("xc:none"),
            QStringLiteral("("),
            photo,
            QStringLiteral("-auto-orient"),
            QStringLiteral("-resize"),
            QStringLiteral("1000x1000^"),
            QStringLiteral("-gravity"),
            QStringLiteral("center"),
            QStringLiteral("-extent"),
            QStringLiteral("1000x1000"),
            mask,
            QStringLiteral("-compose"),
            QStringLiteral("CopyOpacity"),
            QStringLiteral("-composite"),
            QStringLiteral(")"),
            QStringLiteral("-gravity"),
            QStringLiteral("northwest"),
            QStringLiteral("-compose"),
            QStringLiteral("over"),
            QStringLiteral("-geometry"),
            QStringLiteral("+%1+%2").arg(qRound(photoAt.x())).arg(qRound(photoAt.y())),
            QStringLiteral("-composite"),
            frameAsset,
            QStringLiteral("-geometry"),
            QStringLiteral("+%1+%2").arg(qRound(layout.shift.x())).arg(qRound(layout.shift.y())),
            QStringLiteral("-composite"),
            QStringLiteral("-gravity"),
            QStringLiteral("north"),
            QStringLiteral("-fill"),
            QStringLiteral("#FFEB3B"),
            QStringLiteral("-font"),
            joinPath(fonts, nameFontFile),
            QStringLiteral("-pointsize"),
            QString::number(layout.nameFontSize * 0.75),
            QStringLiteral("-annotate"),
            QStringLiteral("+0+%1").arg(qRound(layout.text.nameTop + layout.shift.y())),
            "Guest Number " + id,
            QStringLiteral("-fill"),
            QStringLiteral("white"),
            QStringLiteral("-font"),
            joinPath(fonts, messageFontFile),
            QStringLiteral("-pointsize"),
            QString::number(layout.messageFontSize * 0.75),
            QStringLiteral("-annotate"),
            QStringLiteral("+0+%1").arg(qRound(layout.text.messageTop + layout.shift.y())),
            QStringLiteral("What a wonderful evening, thank you for having us!"),
            joinPath(work, "im_" + id + ".png")};
        QProcess process;
        process.start(convert, arguments);
        // One process at a time, each with up to two minutes. The first failure gives up the whole
        // comparison, since an average over fewer photos would be misleading.
        if (!process.waitForFinished(120000) || process.exitCode() != 0) {
            std::fprintf(stderr, "convert failed: %s\n",
                         process.readAllStandardError().constData());
            return -1;
        }
    }
    return clock.elapsed() / 1000.0 / photos;
}

// Where one photo's time goes, on one thread, as the export spends it: decoding the photo,
// composing, PNG encoding, and the disk (the original's copy and the durable write); the frame
// is decoded once for all. Composing is the whole picture's time less the photo's decoding.
// Qt's own PNG writer is timed on the same pictures for comparison.
void printSplit(const EventModel& event, const QString& work, int photos) {
    const QString out = joinPath(work, QStringLiteral("split"));
    QDir().mkpath(out);
    double decodeMs = 0;
    double composeMs = 0;
    double encodeMs = 0;
    double diskMs = 0;
    double qtEncodeMs = 0;
    double pngKb = 0;
    double qtPngKb = 0;
    QElapsedTimer clock;
    clock.start();
    // Decoded ahead of the loop and passed to each renderImage call, so the frame's decoding is
    // not counted in any photo's composing time.
    const DisplayPhotoRenderer::DesignPictures pictures =
        DisplayPhotoRenderer::decodeDesignPictures(event.design());
    const double designMs = clock.nsecsElapsed() / 1e6;
    for (int i = 0; i < photos; ++i) {
        const QString id = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString photo =
            joinPath(event.eventFolderPath(), QStringLiteral("Photos"), "photo_" + id + ".jpg");
        const GuestExportRecord record{
            .photoFileName = "photo_" + id + ".jpg",
            .guestName = "Guest Number " + id,
            .guestMessage = QStringLiteral("What a wonderful evening, thank you for having us!")};
        clock.start();
        // Decodes the photo once only to time it; the picture itself is not used, as renderImage
        // starts from the file again.
        const QImage decoded =
            PictureDecoder::decodeFileToCover(photo, static_cast<int>(design::referenceShapeSize));
        const double decoding = clock.nsecsElapsed() / 1e6;
        decodeMs += decoding;
        clock.start();
        const QImage image = DisplayPhotoRenderer::renderImage(event, photo, record, pictures);
        // renderImage includes decoding, so the time just measured is taken off: 90 ms for the
        // whole with 60 ms of decoding leaves 30 ms for composing.
        composeMs += clock.nsecsElapsed() / 1e6 - decoding;
        clock.start();
        const QByteArray png = DisplayPhotoRenderer::encodePng(image);
        encodeMs += clock.nsecsElapsed() / 1e6;
        pngKb += png.size() / 1024.0;
        clock.start();
        FileSystem::copyFile(photo, joinPath(out, "photo_" + id + ".jpg"));
        FileSystem::writeDurably(joinPath(out, "photo_" + id + ".png"), png);
        diskMs += clock.nsecsElapsed() / 1e6;

        QByteArray qtPng;
        QBuffer buffer(&qtPng);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        // Qt turns a PNG quality into a zlib level by (100 - quality) * 9 / 91 in whole numbers,
        // so 80 gives 180 / 91 = 1, the level named in the printed line.
        writer.setQuality(80);
        // The clock starts after the writer is set up, and the result stays in memory, so this
        // time compares with encodeMs and contains no disk work.
        clock.start();
        writer.write(image);
        qtEncodeMs += clock.nsecsElapsed() / 1e6;
        qtPngKb += qtPng.size() / 1024.0;
    }
    std::printf("Split per photo, one thread (%d photos): decode %.0f ms, compose %.0f ms, "
                "encode %.0f ms (%.0f KB), disk %.0f ms\n",
                photos, decodeMs / photos, composeMs / photos, encodeMs / photos, pngKb / photos,
                diskMs / photos);
    std::printf("  the frame, decoded once for the export: %.0f ms\n", designMs);
    std::printf("  Qt's PNG writer (zlib level 1) on the same pictures: %.0f ms (%.0f KB)\n",
                qtEncodeMs / photos, qtPngKb / photos);
}

// The PNG filters and deflate levels on a few rendered pictures: time and size.
void printFilters(const EventModel& event, int photos) {
    // All pictures are rendered before the first measurement, so the table shows encoding alone
    // and each setting works on the same input.
    QList<QImage> images;
    for (int i = 0; i < photos; ++i) {
        const QString id = QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
        const QString photo =
            joinPath(event.eventFolderPath(), QStringLiteral("Photos"), "photo_" + id + ".jpg");
        images.append(DisplayPhotoRenderer::renderImage(
            event, photo,
            {.photoFileName = "p.jpg", .guestName = "Guest Number " + id, .guestMessage = "Hi"}));
    }
    const std::pair<const char*, DisplayPngEncoder::Filter> filters[] = {
        {"none", DisplayPngEncoder::Filter::None},
        {"sub", DisplayPngEncoder::Filter::Sub},
        {"up", DisplayPngEncoder::Filter::Up},
        {"average", DisplayPngEncoder::Filter::Average},
        {"paeth", DisplayPngEncoder::Filter::Paeth},
        {"adaptive", DisplayPngEncoder::Filter::Adaptive}};
    for (const auto& [name, filter] : filters) {
        // Six filters by four levels by three rounds makes 72 passes over the pictures, which is
        // why main hands over only a few photos.
        for (int level : {1, 2, 3, 6}) {
            double best = 1e9;
            double kb = 0;
            // The fastest of three rounds is kept, as it is the one least disturbed by other work
            // on the machine.
            for (int round = 0; round < 3; ++round) {
                QElapsedTimer clock;
                clock.start();
                // Set back in each round, so the size is that of one pass and not the sum of
                // three.
                kb = 0;
                for (const QImage& image : images) {
                    kb += DisplayPngEncoder::encode(image, {.filter = filter, .level = level})
                              .size() /
                          1024.0;
                }
                best = std::min(best, clock.nsecsElapsed() / 1e6 / photos);
            }
            std::printf("  filter %-8s level %d: %5.1f ms %6.0f KB\n", name, level, best,
                        kb / photos);
        }
    }
}

} // namespace

int main(int argc, char* argv[]) {
#ifndef Q_OS_WIN
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Applies only when the caller has not chosen a platform, and must come before the
        // application object, which reads it.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
#endif
    QGuiApplication app(argc, argv);
    // Comes after the application object, which Qt's font database needs, and before any
    // rendering, which looks the families up by name.
    DesignFonts::registerBundled();
    const int photos = argc > 1 ? std::max(1, atoi(argv[1])) : 100;
    const int magickPhotos = argc > 2 ? std::max(1, atoi(argv[2])) : 4;
    const int threads = argc > 3 ? std::max(1, atoi(argv[3])) : QThread::idealThreadCount();
    // The argument is in megabytes and the service takes bytes: 512 becomes 536,870,912.
    const qint64 budget = argc > 4 ? std::max(1LL, atoll(argv[4])) * 1024 * 1024
                                   : EventExportService::defaultRenderMemoryBudget;

    QTemporaryDir work;
    qputenv("APPDATA", joinPath(work.path(), QStringLiteral("appdata")).toUtf8());
    const EventModel event = makeEvent(joinPath(work.path(), QStringLiteral("events")), photos);
    const QString destination = joinPath(work.path(), QStringLiteral("usb"));
    QDir().mkpath(destination);
    // Read before the reset, so it still shows the peak from generating the photos.
    const double memoryBefore = peakMemoryMb();
    resetPeakMemory();

    double seconds = 0;
    bool done = false;
    // Starting from a timer makes sure the event loop already runs. If the export ended before
    // exec was entered, its quit call would have no effect and the program would wait forever.
    QTimer::singleShot(0, &app, [&] {
        // Everything comes in as a parameter and nothing is captured: the lambda object is gone
        // once this statement ends, while parameters live in the coroutine's frame. The two
        // references point to locals of main, which stays in exec until quit is called.
        [](EventModel e, QString d, int t, qint64 b, double& s, bool& finished) -> QCoro::Task<> {
            // An exception has to be caught here so that the lines below still run; without the
            // quit call, exec would not return.
            try {
                co_await runExport(e, d, t, b, s);
            } catch (const std::exception& error) {
                std::fprintf(stderr, "export failed: %s\n", error.what());
            }
            finished = true;
            QCoreApplication::quit();
        }(event, destination, threads, budget, seconds, done);
    });
    QGuiApplication::exec();
    // After a failed export the time is still 0, which ends the program here and avoids dividing
    // by it.
    if (!done || seconds <= 0) {
        return 1;
    }
    const double rate = photos / seconds;
    std::printf("\nGLIMMORA export: %d photos in %.1f s = %.2f photos/s (%d render threads, "
                "memory budget %lld MB)\n",
                photos, seconds, rate, threads, budget / (1024 * 1024));
    // Printed before the split and filter measurements, because their rendering in this same
    // process could raise the peak.
    std::printf("Peak memory during the export: %.0f MB (peak before it, generating the photos: "
                "%.0f MB)\n",
                peakMemoryNowMb(), memoryBefore);

    // Never asks for more photos than were generated; ten are enough for an average.
    printSplit(event, work.path(), std::min(photos, 10));
    printFilters(event, std::min(photos, 4));

    const double magick = imageMagickSecondsPerPhoto(event, work.path(), magickPhotos);
    if (magick > 0) {
        std::printf("ImageMagick convert: %.2f s per photo = %.2f photos/s (%d photos)\n", magick,
                    1 / magick, magickPhotos);
        // Photos per second times ImageMagick's seconds per photo is the ratio of the two speeds:
        // 10 photos/s against 2 s per photo gives 20.
        std::printf("Ratio: %.1f x ImageMagick's throughput (goal: 20)\n", rate * magick);
    } else {
        std::printf("ImageMagick convert not available; no ratio\n");
    }
    return 0;
}
