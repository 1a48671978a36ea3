// The photos screen over a large event: how long until the first screenful of thumbnails shows,
// how long each frame takes while the operator scrolls fast, the process's peak memory, and the
// time from the hide key to the moderation file written and announced.

#include "bench_support.h"
#include "event/photo_record.h"
#include "ui/kit/theme.h"
#include "ui/photos/photo_list_model.h"
#include "ui/photos/photo_thumbnails.h"
#include "ui/photos/photo_tile_delegate.h"
#include "ui/photos/photos_page.h"

#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace glimmora::bench {
namespace {

// A phone-sized JPEG, different for each seed.
QByteArray phonePhoto(int seed) {
    // The hue advances 37 degrees per seed and wraps at 360, so seed 9 gives 333 and seed 10 gives
    // 370 % 360 = 10. As 37 and 360 share no factor, no base hue returns within 360 seeds.
    QImage picture(1600, 1200, QImage::Format_RGB32);
    picture.fill(QColor::fromHsv((seed * 37) % 360, 120, 200));
    QPainter painter(&picture);
    for (int i = 0; i < 12; ++i) {
        painter.fillRect(QRect((i * 131 + seed * 17) % 1400, (i * 89) % 1000, 200, 200),
                         QColor::fromHsv((seed * 37 + i * 29) % 360, 200, 160));
    }
    // Painting ends here, before the image is handed to the encoder.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPEG", 85);
    return bytes;
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // A write shorter than the data counts as a failure too, so a full disk stops the run instead
    // of leaving truncated photos to be measured.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        fail(QStringLiteral("cannot write %1").arg(path));
    }
}

// Takes its own copy to sort, so the caller's frame times keep their order. An empty list gives 0.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // Picks the nearest rank, without interpolating. With 240 values, p = 0.5 gives 0.5 * 239 +
    // 0.5 = 120 and p = 0.95 gives 227.55, cut to index 227. The minimum matters at p = 1, where
    // 239.5 is held to the last index, 239.
    const auto at = size_t(std::min<double>(values.size() - 1, p * (values.size() - 1) + 0.5));
    return values[at];
}

// CPU time of the calling thread so far.
std::optional<double> threadCpuMs() {
#ifdef Q_OS_UNIX
    // This clock advances only while the calling thread runs on a core, so sleeping, waiting and
    // the work of other threads are left out.
    timespec now{};
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now) == 0) {
        return double(now.tv_sec) * 1000.0 + double(now.tv_nsec) / 1e6;
    }
#endif
    return std::nullopt;
}

// The rows whose tiles are on screen now.
QList<int> visibleRows(QListView* view) {
    // Asks the view what lies under a grid of points half a tile apart. A 200-pixel tile is met
    // every 100 pixels, so one tile answers several probes and the contains check keeps its row
    // once.
    QList<int> rows;
    const QRect shown = view->viewport()->rect();
    // The cast is unchecked: the view's delegate has to be a PhotoTileDelegate.
    const auto* tiles = static_cast<PhotoTileDelegate*>(view->itemDelegate());
    for (int y = 0; y < shown.height(); y += tiles->tileHeight() / 2) {
        for (int x = 0; x < shown.width(); x += tiles->tileWidth() / 2) {
            const QModelIndex index = view->indexAt(QPoint(x, y));
            if (index.isValid() && !rows.contains(index.row())) {
                rows.append(index.row());
            }
        }
    }
    return rows;
}

// The condition that run() polls: it holds once each row found on screen has a thumbnail at the
// size asked for here.
bool thumbnailsShown(PhotosPage& page) {
    QListView* view = page.view();
    const QList<int> rows = visibleRows(view);
    if (rows.isEmpty()) {
        // With no tiles there is nothing to have shown, so an empty view must not end the wait.
        return false;
    }
    // The picture's size in device pixels: at a ratio of 2, a 200x150 rectangle asks for 400x300.
    const QSize size =
        (QSizeF(page.tiles()->pictureRect().size()) * view->devicePixelRatioF()).toSize();
    for (int row : rows) {
        const QString path =
            page.controller().model()->index(row).data(PhotoListModel::PathRole).toString();
        if (page.thumbnails()->thumbnail(path, size).isNull()) {
            return false;
        }
    }
    return true;
}

int run(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption photosOption("photos", "photos in the event", "n", "10000");
    const QCommandLineOption framesOption("frames", "scroll frames", "n", "240");
    parser.addOptions({photosOption, framesOption});
    parser.addHelpOption();
    parser.process(app);
    const int photoCount = parser.value(photosOption).toInt();
    const int frames = parser.value(framesOption).toInt();
    Theme::apply(app);

    // Removed with all its photos when run() returns or when fail() unwinds through it.
    QTemporaryDir dir;
    const QString photos = dir.filePath(QStringLiteral("Photos"));
    QDir().mkpath(photos);
    std::vector<QByteArray> pictures;
    // Encoding a separate JPEG per photo would dominate the set-up, so 24 pictures are shared out
    // in turn: photo 24 gets picture 0 again.
    for (int seed = 0; seed < 24; ++seed) {
        pictures.push_back(phonePhoto(seed));
    }
    const DateTime start = DateTime::nowUtc();
    for (int i = 0; i < photoCount; ++i) {
        // Padded to five digits, so photo 7 becomes bench00007 and the names sort in numeric order
        // up to 99999.
        const QString id = QStringLiteral("bench%1").arg(i, 5, 10, QLatin1Char('0'));
        PhotoRecord record;
        record.eventId = QStringLiteral("bench");
        record.submissionId = id;
        record.photoFileName = QStringLiteral("photo_%1.jpg").arg(id);
        record.guestName = QStringLiteral("Guest %1").arg(i);
        record.guestMessage = QStringLiteral("Message number %1 from the party").arg(i);
        record.uploadedAt = DateTime::fromMicrosecondsSinceEpoch(
            start.microsecondsSinceEpoch() - i * 1000000, true);
        writeBytes(QDir(photos).filePath(record.photoFileName),
                   pictures[size_t(i) % pictures.size()]);
        writeBytes(QDir(photos).filePath(QStringLiteral("photo_%1.json").arg(id)), record.toJson());
    }
    std::printf("photos: %d (JPEG 1600x1200, %d KiB each)\n", photoCount,
                int(pictures.front().size() / 1024));
    // Read after the files are written and before the page exists, so the baseline already holds
    // the 24 encoded pictures. Where the figure is unavailable it becomes 0.
    const double memoryBefore = processMemoryMiB(QStringLiteral("self"), "VmRSS").value_or(0);

    // Raised by the page's callback through a reference, so it is declared before the page and
    // outlives it.
    int announced = 0;
    QElapsedTimer clock;
    // Started ahead of the constructor, so both opening times include building the page.
    clock.start();
    PhotosPage page(QStringLiteral("bench"), QStringLiteral("Bench Gala"), dir.path(),
                    [&](const QString&) { ++announced; });
    page.resize(1400, 900);
    page.show();
    if (!waitUntil([&] { return page.controller().isLoaded(); }, 120000)) {
        fail(QStringLiteral("the photos were not listed"));
    }
    // The clock is read and not restarted: the time to the first thumbnails below includes this
    // listing time.
    const qint64 listedMs = clock.elapsed();
    if (!waitUntil([&] { return thumbnailsShown(page); }, 120000)) {
        fail(QStringLiteral("the first thumbnails did not show"));
    }
    const qint64 firstThumbnailsMs = clock.elapsed();
    std::printf("open to list shown: %lld ms\n", listedMs);
    std::printf("open to first thumbnails: %lld ms (%d tiles of %dx%d on a %dx%d grid)\n",
                firstThumbnailsMs, int(visibleRows(page.view()).size()), page.tiles()->tileWidth(),
                page.tiles()->tileHeight(), page.view()->viewport()->width(),
                page.view()->viewport()->height());

    // A fast scroll: one and a half tile rows a frame, each frame painted at once.
    QScrollBar* bar = page.view()->verticalScrollBar();
    // Wall time and CPU time are kept apart, since the CPU list stays empty on platforms without a
    // thread clock.
    std::vector<double> frameMs;
    std::vector<double> frameCpuMs;
    QElapsedTimer frame;
    for (int i = 0; i < frames; ++i) {
        const std::optional<double> cpuBefore = threadCpuMs();
        frame.start();
        // Moves by one and a half tiles, so a 200-pixel tile means 300 pixels a frame. The scroll
        // bar clamps the value, so after the end is reached the remaining frames repaint the same
        // place.
        bar->setValue(bar->value() + page.tiles()->tileHeight() * 3 / 2);
        // Pending events are handled first, then repaint() paints synchronously. With update() the
        // painting would come later and escape the measurement.
        QCoreApplication::processEvents();
        page.view()->viewport()->repaint();
        frameMs.push_back(frame.nsecsElapsed() / 1e6);
        if (const std::optional<double> cpuAfter = threadCpuMs(); cpuBefore && cpuAfter) {
            frameCpuMs.push_back(*cpuAfter - *cpuBefore);
        }
        // A 60 Hz display's frame.
        QTest::qWait(16);
    }
    std::printf("scroll frame: p50 %.2f ms, p95 %.2f ms, max %.2f ms over %d frames\n",
                percentile(frameMs, 0.5), percentile(frameMs, 0.95),
                *std::max_element(frameMs.begin(), frameMs.end()), frames);
    // The UI thread's own work per frame, apart from the waits for a core on a shared machine.
    if (!frameCpuMs.empty()) {
        std::printf("scroll frame, UI thread CPU: p50 %.2f ms, p95 %.2f ms\n",
                    percentile(frameCpuMs, 0.5), percentile(frameCpuMs, 0.95));
    }
    // Restarted after the last frame, so this measures only how long the view at the resting place
    // takes to fill.
    clock.restart();
    if (!waitUntil([&] { return thumbnailsShown(page); }, 60000)) {
        fail(QStringLiteral("the thumbnails after the scroll did not show"));
    }
    std::printf("scroll stop to thumbnails: %lld ms\n", clock.elapsed());

    // The hide key to the moderation file written and the wall told.
    std::vector<double> keyMs;
    // Each round hides the current photo and then moves right, so that the next key press meets
    // another tile.
    for (int i = 0; i < 20; ++i) {
        // The key click returns before the outcome is known, so success is recognised by the
        // counter passing this snapshot. The wait polls about once a millisecond, which bounds how
        // finely the time is resolved.
        const int before = announced;
        clock.restart();
        QTest::keyClick(page.view(), PhotosPage::hideKey);
        if (!waitUntil([&] { return announced > before; }, 10000)) {
            fail(QStringLiteral("the hide key was not written"));
        }
        keyMs.push_back(clock.nsecsElapsed() / 1e6);
        QTest::keyClick(page.view(), Qt::Key_Right);
    }
    std::printf("hide key to written and announced: p50 %.1f ms, max %.1f ms\n",
                percentile(keyMs, 0.5), *std::max_element(keyMs.begin(), keyMs.end()));
    std::printf("thumbnails cached: %d\n", page.thumbnails()->cachedCount());
    // The peak is the highest since the process started, so it also covers generating the
    // pictures.
    std::printf("memory: before the screen %.1f MiB, peak %.1f MiB\n", memoryBefore,
                processMemoryMiB(QStringLiteral("self"), "VmHWM").value_or(0));
    return 0;
}

} // namespace
} // namespace glimmora::bench

int main(int argc, char* argv[]) {
    return glimmora::bench::runOffscreen("bench_photos_screen", glimmora::bench::run, argc, argv);
}
