// The dashboard as the operator keeps it open all evening: an event of 10,000 photos whose
// statistics tick every two seconds, the live wall preview showing the 35 newest (12-megapixel
// JPEGs), and an export of the 100 photos with guest records. Prints the UI loop's longest
// stalls while all of that runs, the time from START SERVER to the QR code on screen, and the
// process's memory.
//
//   bench_dashboard [--photos 10000] [--guests 100] [--seconds 20]
#include "base/app_paths.h"
#include "base/json_values.h"
#include "bench_pictures.h"
#include "bench_support.h"
#include "design/design_fonts.h"
#include "event/event_storage.h"
#include "export/event_export_service.h"
#include "livewall/live_wall_windows.h"
#include "server/local_event_server.h"
#include "server/server_thread.h"
#include "ui/dashboard/event_dashboard_page.h"
#include "ui/dashboard/join_code_square.h"
#include "ui/kit/dashboard_button.h"
#include "ui/kit/live_wall.h"
#include "ui/kit/theme.h"

#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace glimmora;
using namespace glimmora::bench;

namespace {

void writeFile(const QString& path, const QByteArray& bytes, const QDateTime& modified) {
    QFile file(path);
    // A short write is treated like a file that would not open, so the benchmark does not go on
    // with a cut-off picture or record.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        fail(QStringLiteral("could not write %1").arg(path));
    }
    file.setFileTime(modified, QFileDevice::FileModificationTime);
}

// Measures how late the UI loop answers a 5 ms timer: every lateness above 5 ms is a stall.
class StallMeter : public QObject {
public:
    StallMeter() {
        // A coarse timer may shift its ticks by a few percent to save wake-ups, which would show
        // up here as lateness.
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(5);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            // The first tick has nothing to be compared with and only sets the starting point.
            // What is stored is the whole distance between two ticks in milliseconds, so 12 ms
            // means a stall of 7 once the interval of 5 is taken off when printing.
            if (m_last > 0) {
                m_gaps.push_back((now - m_last) / 1e6);
            }
            m_last = now;
        });
    }
    // Clears the old gaps and the last tick, so the time between two measurements is not taken for
    // a stall.
    void start() {
        m_gaps.clear();
        m_last = 0;
        m_clock.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    std::vector<double> gaps() const { return m_gaps; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    // Nanoseconds on m_clock at the latest tick; 0 means no tick since start().
    qint64 m_last = 0;
    std::vector<double> m_gaps;
};

int run(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption photosOption("photos", "photos in the event", "n", "10000");
    const QCommandLineOption guestsOption("guests", "photos with guest records", "n", "100");
    const QCommandLineOption secondsOption("seconds", "stall measurement", "s", "20");
    parser.addOptions({photosOption, guestsOption, secondsOption});
    parser.addHelpOption();
    parser.process(app);
    const int photoCount = parser.value(photosOption).toInt();
    // Keeps the first guest index from falling below 0: with 50 photos and the default 100 guests,
    // all 50 get records.
    const int guestCount = std::min(parser.value(guestsOption).toInt(), photoCount);
    const int seconds = parser.value(secondsOption).toInt();
    DesignFonts::registerBundled();
    Theme::apply(app);

    QTemporaryDir dir;
    // Redirected before any event is created, so the run keeps its application data inside the
    // temporary folder.
    qputenv("APPDATA", dir.filePath(QStringLiteral("appdata")).toUtf8());
    NewEvent request;
    request.eventName = QStringLiteral("Bench Gala");
    request.clientName = QStringLiteral("Bench");
    request.eventDate = DateTime::nowLocal();
    request.saveLocation = dir.filePath(QStringLiteral("events"));
    QDir().mkpath(request.saveLocation);
    QEventLoop wait;
    std::optional<EventModel> created;
    // Creating the event is asynchronous. The local loop runs until the continuation has filled
    // created, which is why it can be dereferenced right after.
    QCoro::connect(EventStorage::createEvent(request), &app, [&](EventModel event) {
        created = std::move(event);
        wait.quit();
    });
    wait.exec();
    const EventModel event = *created;
    const QString photos = joinPath(event.eventFolderPath(), QStringLiteral("Photos"));

    std::printf("Preparing %d photos, the newest %d with guest records...\n", photoCount,
                guestCount);
    // Each of the two pictures is encoded once and its bytes written many times; encoding 10,000
    // pictures would dominate the preparation.
    const QByteArray small = phoneLikeJpeg(QSize(320, 240), 1, 80);
    const QByteArray large = phoneLikeJpeg(QSize(4000, 3000), 2, 90);
    // Photo i is given the time base plus i seconds. 10,000 photos span less than three hours, so
    // starting a day back keeps them all in the past.
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
    for (int i = 0; i < photoCount; ++i) {
        const QString stem = QStringLiteral("photo_%1").arg(i, 5, 10, QChar(u'0'));
        // With the defaults, records begin at photo 9,900 and the large pictures at 9,965, so the
        // 35 large ones have guest records too.
        const bool guest = i >= photoCount - guestCount;
        const bool newest = i >= photoCount - 35;
        writeFile(joinPath(photos, stem + ".jpg"), newest ? large : small, base.addSecs(i));
        if (guest) {
            Json record = Json::object();
            record["eventId"] = jsonString(event.eventId());
            record["submissionId"] = jsonString(stem);
            record["photoFileName"] = jsonString(stem + ".jpg");
            record["guestName"] = jsonString(QStringLiteral("Guest %1").arg(i));
            record["guestMessage"] = jsonString(QStringLiteral("All the best!"));
            record["deviceId"] = nullptr;
            record["uploadedAt"] = jsonString(base.addSecs(i).toString(Qt::ISODateWithMs));
            writeFile(joinPath(photos, stem + ".json"), dumpJson(record), base.addSecs(i));
        }
    }

    ServerThread server(std::make_unique<LocalEventServer>(freeLoopbackPort()));
    auto exports = std::make_shared<EventExportService>();
    LiveWallWindows walls;
    // Holds plain pointers to the server and the walls. Both are declared before the page, so they
    // are destroyed after it.
    DashboardServices services;
    services.server = &server;
    services.exports = exports;
    services.liveWalls = &walls;
    services.localAddress = []() -> QCoro::Task<QString> { co_return "127.0.0.1"; };
    const QString destination = dir.filePath(QStringLiteral("export"));
    QDir().mkpath(destination);
    // Stands in for the folder dialog, so the click on export goes through without anyone
    // answering.
    services.chooseExportFolder = [destination]() -> QCoro::Task<std::optional<QString>> {
        co_return std::optional<QString>(destination);
    };

    QElapsedTimer clock;
    // Started before the page is constructed, so building the page counts. No button is clicked
    // before the first code is awaited.
    clock.start();
    EventDashboardPage page(event, services);
    page.resize(1400, 1000);
    page.show();
    if (!waitUntil([&] { return !page.joinCode()->code().isEmpty(); }, 30000)) {
        fail(QStringLiteral("no QR code"));
    }
    std::printf("Dashboard at 1400 x 1000\n");
    std::printf("  opening to the QR code on screen: %lld ms\n", clock.elapsed());

    std::vector<double> startTimes;
    for (int round = 0; round < 5; ++round) {
        page.stopButton()->click();
        // The old code must be gone before the clock restarts; otherwise the wait after START
        // would be satisfied by it at once.
        if (!waitUntil([&] { return page.joinCode()->isWaiting(); }, 10000)) {
            fail(QStringLiteral("STOP did not clear the code"));
        }
        clock.restart();
        page.startButton()->click();
        if (!waitUntil([&] { return !page.joinCode()->code().isEmpty(); }, 10000)) {
            fail(QStringLiteral("START SERVER gave no code"));
        }
        // The code counts once it has been painted.
        page.joinCode()->repaint();
        startTimes.push_back(double(clock.elapsed()));
    }
    // Of the five sorted times, index 2 is the median and the last one the maximum.
    std::sort(startTimes.begin(), startTimes.end());
    std::printf("  START SERVER to the QR code on screen: median %.0f ms, max %.0f ms\n",
                startTimes[startTimes.size() / 2], startTimes.back());

    LiveWall* wall = page.findChild<LiveWall*>();
    if (!waitUntil([&] { return wall && wall->scene().paintedPaths().size() == 35; }, 60000)) {
        fail(QStringLiteral("the preview did not show 35 photos"));
    }
    // The clock was last restarted at the fifth click on START, so this time counts from there.
    std::printf("  preview showing 35 photos after %lld ms\n", clock.elapsed());

    StallMeter meter;
    meter.start();
    clock.restart();
    page.exportButton()->click();
    // Right after the click the export may not be marked as running yet. The 500 ms keep that
    // moment from being taken for its end, so a faster export is shown as about 500 ms.
    waitUntil([&] { return !page.controller().isExporting() && clock.elapsed() > 500; },
              seconds * 1000);
    const qint64 exportMs = clock.elapsed();
    const int exported = page.controller().exportDone();
    // Stretches the measurement to about 4 seconds, enough for two of the statistics ticks: after
    // an export of 1,500 ms it goes on for another 2,500.
    waitUntil([&] { return false; }, std::max<qint64>(0, 4000 - exportMs));
    meter.stop();
    std::vector<double> gaps = meter.gaps();
    std::sort(gaps.begin(), gaps.end());
    std::printf("  export of %d photos: %lld ms%s\n", exported, exportMs,
                page.controller().isExporting() ? " (still running)" : "");
    if (!gaps.empty()) {
        // Four seconds of 5 ms ticks give about 800 gaps; p99 is then index 791 of the sorted
        // list. Subtracting 5 turns a gap into lateness.
        std::printf("  UI loop during export, ticks and preview: longest stall %.1f ms, p99 "
                    "%.1f ms, %zu samples\n",
                    gaps.back() - 5, gaps[size_t(0.99 * double(gaps.size() - 1))] - 5, gaps.size());
    }
    std::printf("  photos counted by the dashboard: %d\n", page.photoCount());
    if (const auto rss = processMemoryMiB(QStringLiteral("self"), "VmRSS")) {
        std::printf("  memory now: %.0f MiB resident", *rss);
        // The peak covers the whole process so far, including the preparation of the pictures.
        if (const auto peak = processMemoryMiB(QStringLiteral("self"), "VmHWM")) {
            std::printf(", peak %.0f MiB", *peak);
        }
        std::printf("\n");
    }
    // An export that outlasted the measurement gets up to ten minutes to finish before the server
    // stops and the temporary folder goes away.
    waitUntil([&] { return !page.controller().isExporting(); }, 600000);
    QEventLoop stopping;
    // stop() runs on the server's thread; the loop here ends once it has completed, so the page
    // and the server are not torn down in the middle of it.
    QCoro::connect(server.call([](LocalEventServer& s) { return s.stop(); }), &app,
                   [&] { stopping.quit(); });
    stopping.exec();
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    return glimmora::bench::runOffscreen("bench_dashboard", run, argc, argv);
}
