// HEIC photos against the JPEG of the same picture: decoding time for each size a photo is shown
// at (the photos screen's tile, the wall's card, the export's cover, the whole picture), and the
// process's peak memory while several threads decode 12-megapixel HEICs at once.
// Usage: bench_heif_pictures [decodes per thread] [thread counts, comma-separated]
//        (default: 6 1,2,8)

#include "bench_pictures.h"
#include "design/picture_decoder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace glimmora::bench {
namespace {

// At 4032 x 3024 this is 12,192,768 pixels, the 12-megapixel photo that both tables measure.
const QSize photoSize(4032, 3024);

// heif-enc works on files, so the picture goes out to a temporary folder and the result comes back
// as bytes. The folder and both files are removed when this returns, which is why the caller gets
// the contents and not a path.
QByteArray heicOf(const QImage& picture) {
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("photo.png"));
    const QString output = folder.filePath(QStringLiteral("photo.heic"));
    // The .png suffix picks a lossless format, so the HEIC is made from the same pixels as the
    // JPEG.
    if (!picture.save(input)) {
        fail(QStringLiteral("could not write the picture"));
    }
    // An iPhone's own quality and thumbnail.
    QProcess encoder;
    encoder.start(QStringLiteral("heif-enc"),
                  {QStringLiteral("-q"), QStringLiteral("75"), QStringLiteral("-t"),
                   QStringLiteral("320"), QStringLiteral("-o"), output, input});
    // Ten minutes at most. A program that could not be started also makes waitForFinished() return
    // false, hence the hint about installing it.
    if (!encoder.waitForFinished(600000) || encoder.exitCode() != 0) {
        fail(QStringLiteral("heif-enc failed (scripts/setup.sh installs it)"));
    }
    QFile file(output);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(QStringLiteral("heif-enc wrote nothing"));
    }
    return file.readAll();
}

struct Use {
    const char* name;
    std::function<QImage(const QByteArray&)> decode;
};

// Writing 5 to clear_refs makes the kernel set VmHWM back to the present resident size, so a later
// reading covers just the work done since. The write is buffered and goes out when the file object
// is destroyed. If the file cannot be opened, nothing is reset.
void resetPeak() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    if (clearRefs.open(QIODevice::WriteOnly)) {
        clearRefs.write("5");
    }
}

double memoryMiB(const char* field) {
    return processMemoryMiB(QString::number(QCoreApplication::applicationPid()), field).value_or(0);
}

int run(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    const int perThread = arguments.size() > 1 ? arguments.at(1).toInt() : 6;
    std::vector<int> threadCounts;
    for (const QString& count :
         (arguments.size() > 2 ? arguments.at(2) : QStringLiteral("1,2,8")).split(u',')) {
        // toInt() gives 0 for text that is no number, so "0" or "x" is measured as one thread.
        threadCounts.push_back(std::max(1, count.toInt()));
    }

    const QImage picture = phoneLikePicture(photoSize, 7);
    const QByteArray jpeg = encodeJpeg(picture, 90);
    const QByteArray heic = heicOf(picture);
    std::printf("photo %dx%d: JPEG %.1f MB, HEIC %.1f MB (with a 320-pixel thumbnail)\n",
                photoSize.width(), photoSize.height(), jpeg.size() / 1e6, heic.size() / 1e6);

    const std::vector<Use> uses{
        {"photos screen tile 228 px",
         [](const QByteArray& bytes) {
             // By Qt's rule for this mode the short side reaches the bound and the long side
             // passes it: a 4:3 photo in 228 x 228 becomes 304 x 228.
             return PictureDecoder::decodeToBounds(bytes, QSize(228, 228),
                                                   Qt::KeepAspectRatioByExpanding);
         }},
        {"wall card 400 px",
         [](const QByteArray& bytes) { return PictureDecoder::decodeToCover(bytes, 400); }},
        {"export cover 1000 px",
         [](const QByteArray& bytes) { return PictureDecoder::decodeToCover(bytes, 1000); }},
        {"whole picture", [](const QByteArray& bytes) { return PictureDecoder::decode(bytes); }},
    };
    std::printf("\n%-28s %10s %10s %12s\n", "decoded for", "JPEG ms", "HEIC ms", "HEIC size");
    for (const Use& use : uses) {
        QSize size;
        const double jpegMs = medianMs(5, [&] { use.decode(jpeg); });
        const double heicMs = medianMs(5, [&] { size = use.decode(heic).size(); });
        std::printf("%-28s %10.1f %10.1f %6dx%-5d\n", use.name, jpegMs, heicMs, size.width(),
                    size.height());
    }

    std::printf("\n%-8s %-6s %12s %14s %14s\n", "threads", "format", "decodes", "wall ms",
                "peak MiB over");
    for (const int threads : threadCounts) {
        for (const auto& [format, bytes] : {std::pair{"JPEG", jpeg}, std::pair{"HEIC", heic}}) {
            // Read before the reset, so that the peak minus this value is what the decoding added:
            // 200 MiB before and a peak of 500 MiB print as 300.
            const double before = memoryMiB("VmRSS");
            resetPeak();
            QElapsedTimer timer;
            timer.start();
            std::vector<std::thread> workers;
            for (int t = 0; t < threads; ++t) {
                // The workers share one buffer by reference instead of copying it. That holds
                // because they are joined below, before bytes goes out of scope.
                workers.emplace_back([&bytes = bytes, perThread] {
                    for (int i = 0; i < perThread; ++i) {
                        PictureDecoder::decodeToCover(bytes, 1000);
                    }
                });
            }
            // Joining comes before the clock and the peak are read, so both cover all the decodes.
            // Destroying a std::thread that is still joinable would end the process.
            for (std::thread& worker : workers) {
                worker.join();
            }
            std::printf("%-8d %-6s %12d %14.0f %14.0f\n", threads, format, threads * perThread,
                        timer.nsecsElapsed() / 1e6, memoryMiB("VmHWM") - before);
        }
    }
    return 0;
}

} // namespace
} // namespace glimmora::bench

int main(int argc, char** argv) {
    return glimmora::bench::runOffscreen("bench_heif_pictures", glimmora::bench::run, argc, argv);
}
