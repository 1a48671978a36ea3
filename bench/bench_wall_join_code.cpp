// The join code on the venue's wall: the dashboard's controller with the real server, the
// program's own wall process on a 1920 × 1080 virtual screen. Prints, for each REFRESH and for
// START SERVER after a STOP, the time from the press to the wall's first frame with the new
// code (from the wall's frame log), and to the moment zbar first reads the new code off the
// screen (which adds a screen grab and its decoding).
//
//   bench_wall_join_code [--rounds 5]
#include "bench_support.h"
#include "event/event_storage.h"
#include "livewall/live_wall_windows.h"
#include "server/local_event_server.h"
#include "server/server_thread.h"
#include "support/design_fixtures.h"
#include "support/test_support.h"
#include "support/virtual_screen.h"
#include "ui/dashboard/event_dashboard_controller.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>

using namespace glimmora;
using namespace glimmora::bench;

namespace {

// Takes the first space-separated field of each line as a time in milliseconds, on the same clock
// as currentMSecsSinceEpoch, since callers subtract the two. A log that cannot be opened gives an
// empty list, so this may be called before the wall has written anything.
QList<qint64> frameTimes(const QString& log) {
    QFile file(log);
    QList<qint64> times;
    if (file.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : file.readAll().split('\n')) {
            if (!line.isEmpty()) {
                times.append(line.split(' ').first().toLongLong());
            }
        }
    }
    return times;
}

// With a link, the screen must show exactly one code and it must be that link; an old code, or a
// second one beside it, does not count. Without a link, the screen must show no code at all.
bool readsOnScreen(const test::VirtualScreen& screen, const std::optional<QString>& link) {
    const QStringList codes = test::readWithZbar(screen.grab());
    return link ? codes == QStringList{*link} : codes.isEmpty();
}

// The wall draws nothing for a while: the next frame is the one the press causes.
void waitForQuietWall(const QString& log) {
    // No log has -1 frames, so the first check never counts as quiet.
    qsizetype frames = -1;
    int quietChecks = 0;
    waitUntil(
        [&] {
            const qsizetype now = frameTimes(log).size();
            // One new frame starts the count again. Fifteen unchanged checks with 100 ms after
            // each mean about 1.5 s without drawing.
            quietChecks = now == frames ? quietChecks + 1 : 0;
            frames = now;
            QThread::msleep(100);
            return quietChecks >= 15;
        },
        60000);
}

int run(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption roundsOption(QStringLiteral("rounds"), {}, QStringLiteral("n"),
                                          QStringLiteral("5"));
    parser.addOption(roundsOption);
    parser.process(app);
    // Zero, negative or unreadable values still give one round.
    const int rounds = std::max(1, parser.value(roundsOption).toInt());
    if (const QString tool = test::VirtualScreen::missingTool(); !tool.isEmpty()) {
        fail(tool + QStringLiteral(" is missing"));
    }

    QTemporaryDir dir;
    test::VirtualScreen screen;
    if (!screen.start(QSize(1920, 1080))) {
        fail(QStringLiteral("the virtual screen did not start"));
    }
    const QString log = dir.filePath(QStringLiteral("frames.log"));
    // Both variables must be set before the wall is opened, as its process inherits the
    // environment it is started with.
    qputenv("GLIMMORA_LIVE_WALL_FRAME_LOG", log.toUtf8());
    qputenv("APPDATA", dir.filePath(QStringLiteral("appdata")).toUtf8());

    NewEvent request;
    request.eventName = QStringLiteral("Bench Gala");
    request.clientName = QStringLiteral("Bench");
    request.eventDate = DateTime::local(QDate(2026, 3, 7), QTime(18, 0));
    request.saveLocation = dir.filePath(QStringLiteral("events"));
    QDir().mkpath(request.saveLocation);
    const EventModel event = test::wait(EventStorage::createEvent(request));
    for (int i = 1; i <= 20; ++i) {
        test::GuestFixture guest;
        guest.id = QString::number(i);
        guest.photo = test::encode(test::scenePhoto(1600, 1200), "jpg");
        test::addGuest(event.eventFolderPath(), guest);
    }

    ServerThread server(std::make_unique<LocalEventServer>(freeLoopbackPort()));
    LiveWallWindows walls(QStringLiteral(GLIMMORA_APP_PATH));
    // The services hold plain pointers, so server and walls are declared first and outlive both
    // this object and the dashboard.
    DashboardServices services;
    services.server = &server;
    services.liveWalls = &walls;
    services.localAddress = []() -> QCoro::Task<QString> { co_return loopback; };
    EventDashboardController dashboard(event, services);
    test::wait(dashboard.open());
    test::wait(dashboard.setShowJoinCodeOnWall(true));
    test::wait(dashboard.openLiveWall());
    // The first code must be readable before any timing starts, otherwise the first round would
    // include the start of the wall process.
    if (!screen.fill(QStringLiteral("GLIMMORA Live Wall")) ||
        !waitUntil([&] { return readsOnScreen(screen, dashboard.joinUrl()); }, 60000)) {
        fail(QStringLiteral("the wall never showed the code"));
    }

    // Runs one kind of press for all rounds. The preparation and the wait for a quiet wall lie
    // outside the measured time; the clock covers the press itself and what follows until the code
    // is read.
    const auto timeOf = [&](const char* name, auto prepare, auto press) {
        QList<qint64> toFrame;
        QList<qint64> toRead;
        for (int round = 0; round < rounds; ++round) {
            test::wait(prepare());
            waitForQuietWall(log);
            // The count before the press is also the index of the first frame after it: with 7
            // frames logged, frames.at(7) is the eighth. This relies on the wall having been
            // quiet.
            const qsizetype framesBefore = frameTimes(log).size();
            const qint64 start = QDateTime::currentMSecsSinceEpoch();
            test::wait(press());
            // Asked for only after the press has completed, so that it is the new code the screen
            // is compared with.
            const std::optional<QString> link = dashboard.wallJoinCode();
            if (!link || !waitUntil([&] { return readsOnScreen(screen, link); }, 30000)) {
                fail(QStringLiteral("%1: the wall never showed the new code").arg(name));
            }
            toRead.append(QDateTime::currentMSecsSinceEpoch() - start);
            const QList<qint64> frames = frameTimes(log);
            // A round without a new log entry adds no frame time but keeps its reading time, so
            // the two lists can differ in length.
            if (frames.size() > framesBefore) {
                toFrame.append(frames.at(framesBefore) - start);
            }
        }
        std::sort(toFrame.begin(), toFrame.end());
        std::sort(toRead.begin(), toRead.end());
        // Expects sorted times. Five rounds give index 2, the middle one; four also give index 2,
        // the higher of the two middle values. An empty list prints as a dash.
        const auto line = [](const QList<qint64>& times) {
            return times.isEmpty() ? QStringLiteral("-")
                                   : QStringLiteral("median %1 ms, max %2 ms")
                                         .arg(times.at(times.size() / 2))
                                         .arg(times.last());
        };
        std::printf("%s -> first wall frame with the new code: %s\n", name,
                    qPrintable(line(toFrame)));
        std::printf("%s -> code read off the screen by zbar:  %s\n", name,
                    qPrintable(line(toRead)));
    };
    // REFRESH needs no preparation, so timeOf gets a task that finishes at once.
    const auto nothing = []() -> QCoro::Task<> { co_return; };
    timeOf("REFRESH", nothing, [&] { return dashboard.refreshServer(); });
    // The code leaves the wall at STOP; the time runs from START.
    timeOf(
        "START SERVER", [&] { return dashboard.stopServer(); },
        [&] { return dashboard.startServer(); });

    // The wall is closed while the server is still running, and only then is the server stopped.
    test::wait(walls.closeLiveWallWindow(event.eventId()));
    test::wait(server.call([](LocalEventServer& local) { return local.stop(); }));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const BenchFailure& failure) {
        std::fprintf(stderr, "bench_wall_join_code: %s\n", qPrintable(failure.message));
        return 1;
    }
}
