// An export of an event where guests sent HEIC bombs (a flat 16384 x 16384 picture, about 60 KB
// as a HEIC) among real photos (12-megapixel HEICs and JPEGs): the export's time, its peak
// memory (goal: below 600 MiB) and how many display photos it wrote.
// Usage: bench_export_bombs [real photos] [bombs] [render threads]   (default: 20 10 cores)

#include "base/app_paths.h"
#include "base/json_values.h"
#include "bench_pictures.h"
#include "bench_support.h"
#include "design/design_fonts.h"
#include "event/event_files.h"
#include "export/event_export_service.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace glimmora::bench {
namespace {

// The picture goes to heif-enc as a PNG in a temporary folder, and the caller's options come
// before the output and input paths. The folder and both files vanish on return, so the result is
// handed back as bytes read into memory.
QByteArray heifEncoded(const QImage& picture, const QStringList& options) {
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("picture.png"));
    const QString output = folder.filePath(QStringLiteral("picture.heic"));
    if (!picture.save(input)) {
        fail(QStringLiteral("could not write the picture"));
    }
    QProcess encoder;
    encoder.start(QStringLiteral("heif-enc"), QStringList(options)
                                                  << QStringLiteral("-o") << output << input);
    // The wait lasts at most ten minutes (600000 ms). It also returns false when the program could
    // not be started, so a missing heif-enc ends up here along with a failed run.
    if (!encoder.waitForFinished(600000) || encoder.exitCode() != 0) {
        fail(QStringLiteral("heif-enc failed (scripts/setup.sh installs it)"));
    }
    QFile file(output);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("heif-enc wrote nothing"));
    }
    return file.readAll();
}

void writeOrFail(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // write() gives the number of bytes taken or -1, so comparing it with the full size catches
    // both a partial write and an error.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        fail(QStringLiteral("cannot write ") + path);
    }
}

// Brings the kernel's high-water mark of resident memory (VmHWM) down to what the process holds
// now. Where the file cannot be opened nothing changes, and the later reading then covers the
// encoding as well.
void resetPeak() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly)) {
        clearRefs.write("5");
    }
}

// A field that cannot be read comes back as 0, so a printed 0 means "unknown" rather than "no
// memory".
double memoryMiB(const char* field) {
    return processMemoryMiB(QString::number(QCoreApplication::applicationPid()), field).value_or(0);
}

int run(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    DesignFonts::registerBundled();
    const QStringList arguments = app.arguments();
    // toInt() gives 0 for text that is not a number, so such an argument becomes 1 real photo, 0
    // bombs or 1 thread and not the default. At least one real photo keeps the total above zero
    // for the division in the loop below.
    const int realPhotos = arguments.size() > 1 ? std::max(1, arguments.at(1).toInt()) : 20;
    const int bombs = arguments.size() > 2 ? std::max(0, arguments.at(2).toInt()) : 10;
    const int threads =
        arguments.size() > 3 ? std::max(1, arguments.at(3).toInt()) : QThread::idealThreadCount();

    std::printf("Encoding a 12-megapixel HEIC and a flat 16384 x 16384 one...\n");
    std::fflush(stdout);
    const QImage picture = phoneLikePicture(QSize(4032, 3024), 11);
    const QByteArray heic = heifEncoded(picture, {QStringLiteral("-q"), QStringLiteral("75"),
                                                  QStringLiteral("-t"), QStringLiteral("320")});
    const QByteArray jpeg = encodeJpeg(picture, 90);
    QByteArray bomb;
    {
        // One byte per pixel makes this image 256 MiB. The block frees it before the export,
        // because resetPeak() starts from the memory still held and would otherwise count it.
        QImage flat(16384, 16384, QImage::Format_Grayscale8);
        flat.fill(128);
        bomb = heifEncoded(flat, {QStringLiteral("-q"), QStringLiteral("10"), QStringLiteral("-p"),
                                  QStringLiteral("preset=ultrafast")});
    }
    std::printf("HEIC %.1f MB, JPEG %.1f MB, bomb %.0f KB\n", heic.size() / 1e6, jpeg.size() / 1e6,
                bomb.size() / 1e3);

    QTemporaryDir work;
    // Set before the first event call, so that whatever reads APPDATA from here on is pointed into
    // the temporary folder.
    qputenv("APPDATA", joinPath(work.path(), QStringLiteral("appdata")).toUtf8());
    const EventModel event = EventFiles::createEvent(
        {.design = EventDesign(EventDesign::Fields{.selectedShape = QStringLiteral("Heart")}),
         .eventDate = DateTime::nowLocal(),
         .eventName = QStringLiteral("Bomb Gala"),
         .saveLocation = joinPath(work.path(), QStringLiteral("events"))});
    const QString photos = joinPath(event.eventFolderPath(), QStringLiteral("Photos"));
    const int total = realPhotos + bombs;
    // A bomb is due whenever the rounded-down share (i + 1) * bombs / total passes the number
    // placed. With 20 real photos and 10 bombs, i = 2 gives 3 * 10 / 30 = 1 > 0, so indexes 2, 5,
    // 8 and so on to 29 are bombs. At the last index the share equals bombs, so all of them get
    // placed.
    int placedBombs = 0;
    for (int i = 0; i < total; ++i) {
        // Bombs spread evenly among the real photos.
        const bool isBomb = placedBombs < bombs && (i + 1) * bombs / total > placedBombs;
        placedBombs += isBomb ? 1 : 0;
        const QString name = QStringLiteral("photo_%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        // Even indexes get the HEIC and odd ones the JPEG unless a bomb is due. All are named
        // .jpg, so the name does not tell the format.
        writeOrFail(joinPath(photos, name), isBomb ? bomb : (i % 2 == 0 ? heic : jpeg));
        Json record = Json::object();
        record["eventId"] = event.eventId().toStdString();
        record["submissionId"] = QStringLiteral("%1").arg(i).toStdString();
        record["photoFileName"] = name.toStdString();
        record["guestName"] = "Guest";
        record["guestMessage"] = "Hello";
        record["deviceId"] = nullptr;
        // The seconds wrap at 60 to stay a valid time: photo 75 gets 15, the same stamp as photo
        // 15.
        record["uploadedAt"] = QStringLiteral("2026-03-07T10:00:%1.000Z")
                                   .arg(i % 60, 2, 10, QLatin1Char('0'))
                                   .toStdString();
        // The record shares the photo's base name. replace() edits in place, so it works on a copy
        // of the name.
        writeOrFail(joinPath(photos, QString(name).replace(QStringLiteral(".jpg"),
                                                           QStringLiteral(".json"))),
                    dumpJson(record));
    }
    const QString destination = joinPath(work.path(), QStringLiteral("usb"));
    QDir().mkpath(destination);

    // Read before the reset, which wipes it. This mark includes the large flat image but not
    // heif-enc, which ran as a process of its own.
    const double before = memoryMiB("VmHWM");
    resetPeak();
    QString outcome;
    double seconds = 0;
    // The zero timer fires once exec() is running. Started directly, an export that ended without
    // suspending would call quit() before there was a loop to leave.
    QTimer::singleShot(0, &app, [&] {
        // The lambda captures nothing and takes its values as parameters, since those live in the
        // coroutine's frame while captures would die with the temporary lambda at the first
        // suspension. The two references point at locals of run(), which stays in exec() until
        // quit().
        [](EventModel e, QString d, int t, QString& said, double& s) -> QCoro::Task<> {
            EventExportService service;
            service.setRenderThreadCount(t);
            QElapsedTimer clock;
            clock.start();
            try {
                const EventExportResult result = co_await service.exportEvent(d, e, {});
                said = result.complete() ? QStringLiteral("completed")
                                         : QStringLiteral("completed, %1 photos not drawn")
                                               .arg(result.undrawn.size());
            } catch (const std::exception& error) {
                // The error becomes the outcome text, so control still reaches quit() and the
                // report gets printed.
                said = QStringLiteral("failed: ") + QString::fromUtf8(error.what());
            }
            s = clock.elapsed() / 1000.0;
            QCoreApplication::quit();
        }(event, destination, threads, outcome, seconds);
    });
    QGuiApplication::exec();
    const QString exported = EventExportService::exportFolderPath(destination, event.eventName());
    // Counts only the files directly in the folder; a folder that does not exist counts as 0.
    const auto count = [&](const QString& folder) {
        return QDir(joinPath(exported, folder)).entryList(QDir::Files).size();
    };
    std::printf("Export of %d real photos and %d bombs (%d render threads): %s in %.1f s\n",
                realPhotos, bombs, threads, qPrintable(outcome), seconds);
    std::printf("Display photos written: %lld of %d real photos; originals copied: %lld of %d\n",
                qlonglong(count(QStringLiteral("Display Photos"))), realPhotos,
                qlonglong(count(QStringLiteral("Original Photos"))), total);
    std::printf("Peak memory during the export: %.0f MiB (goal: below 600; before it: %.0f)\n",
                memoryMiB("VmHWM"), before);
    return 0;
}

} // namespace
} // namespace glimmora::bench

int main(int argc, char** argv) {
    return glimmora::bench::runOffscreen("bench_export_bombs", glimmora::bench::run, argc, argv);
}
