// The live wall in its own process, as the venue runs it: a 1920 x 1080 screen and an event of
// thousands of photos, the newest of them full-size phone pictures. Prints the time from an
// upload's final rename to the first frame that shows it, the frame times while the new hero
// comes in, the idle wall's CPU, its peak memory, and the time from start to the first full
// frame; and the time from telling the wall that the operator hid its hero to the first frame
// without it.
//
//   bench_live_wall [--photos 5000] [--large 35] [--uploads 20] [--idle-seconds 10] [--hides 10]
#include "base/app_paths.h"
#include "base/json_values.h"
#include "bench_pictures.h"
#include "bench_support.h"
#include "event/photo_moderation.h"
#include "livewall/live_wall_window_argument.h"
#include "livewall/live_wall_windows.h"
#include "platform/window_message_client.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace glimmora;
using namespace glimmora::bench;

namespace {

// One line of the wall's frame log, with the fields in the order they are written there. atMs is
// milliseconds since the epoch, so it can be compared with this process's clock; paintUs is in
// microseconds. newest is the hero's file name, or "-" when there is none.
struct Frame {
    qint64 atMs = 0;
    qint64 paintUs = 0;
    int shown = 0;
    int pending = 0;
    QString size;
    QString newest;
};

// Follows the wall's frame log as it grows.
class FrameLog {
public:
    explicit FrameLog(QString path) : m_file(std::move(path)) {}

    // Returns the frames logged since the last call. The wall creates the log some time after it
    // starts, so a failed open just gives an empty list and is tried again next time. Once open,
    // the file stays open and readAll() goes on from where it stopped.
    QList<Frame> readNew() {
        QList<Frame> frames;
        if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly)) {
            return frames;
        }
        m_pending += m_file.readAll();
        qsizetype end = 0;
        // Only text up to a newline is parsed. A line the wall has half written stays in m_pending
        // and is completed by a later read.
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QList<QByteArray> fields = m_pending.left(end).split(' ');
            m_pending.remove(0, end + 1);
            // A line without exactly six fields is dropped, so the indexes below are in range.
            if (fields.size() == 6) {
                frames.append({fields[0].toLongLong(), fields[1].toLongLong(), fields[2].toInt(),
                               fields[3].toInt(), QString::fromUtf8(fields[4]),
                               QString::fromUtf8(fields[5])});
            }
        }
        return frames;
    }

private:
    QFile m_file;
    QByteArray m_pending;
};

QByteArray record(const QString& name, const QString& message) {
    Json json = Json::object();
    json["guestName"] = jsonString(name);
    json["guestMessage"] = jsonString(message);
    return dumpJson(json);
}

void writeFile(const QString& path, const QByteArray& bytes, const QDateTime& modified = {}) {
    QFile file(path);
    // Truncate replaces an older file of that name. A write that takes fewer bytes than given ends
    // the bench, since a cut-off photo would spoil the figures.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes) != bytes.size()) {
        fail(QStringLiteral("could not write %1").arg(path));
    }
    if (modified.isValid()) {
        file.setFileTime(modified, QFileDevice::FileModificationTime);
    }
}

// Takes its values by copy because it sorts them; callers keep their series in the order measured.
double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // Rounds to the nearest rank. With 20 values, a share of 0.95 gives 0.95 * 19 + 0.5 = 18.55,
    // so index 18, the second largest. The min keeps a share of 1 inside the vector.
    const size_t index =
        std::min(values.size() - 1, size_t(share * double(values.size() - 1) + 0.5));
    return values[index];
}

void printSeries(const char* label, const std::vector<double>& values, const char* unit) {
    std::printf("  %-34s n=%zu p50=%.1f p95=%.1f max=%.1f %s\n", label, values.size(),
                percentile(values, 0.5), percentile(values, 0.95),
                values.empty() ? 0.0 : *std::max_element(values.begin(), values.end()), unit);
}

// The condition is never true, so waitUntil() uses up its whole time limit.
void pause(int ms) {
    waitUntil([] { return false; }, ms);
}

int run(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption photosOption("photos", "photos in the event", "n", "5000");
    const QCommandLineOption largeOption("large", "newest photos at 12 MP", "n", "35");
    const QCommandLineOption uploadsOption("uploads", "uploads measured", "n", "20");
    const QCommandLineOption idleOption("idle-seconds", "idle CPU window", "s", "10");
    const QCommandLineOption hidesOption("hides", "heroes hidden and measured", "n", "10");
    parser.addOptions({photosOption, largeOption, uploadsOption, idleOption, hidesOption});
    parser.addHelpOption();
    parser.process(app);
    const int photoCount = parser.value(photosOption).toInt();
    // Capped at the number of photos, so that photoCount - largeCount below cannot go negative.
    const int largeCount = std::min(parser.value(largeOption).toInt(), photoCount);
    const int uploads = parser.value(uploadsOption).toInt();
    const int idleSeconds = parser.value(idleOption).toInt();
    const int hides = parser.value(hidesOption).toInt();

    QTemporaryDir dir;
    if (!dir.isValid()) {
        fail(QStringLiteral("no temporary folder"));
    }
    const QString eventFolder = dir.filePath(QStringLiteral("event"));
    const QString photos = joinPath(eventFolder, QStringLiteral("Photos"));
    QDir().mkpath(photos);

    std::printf("Preparing %d photos (%d at 4000 x 3000)...\n", photoCount, largeCount);
    // Eight small pictures and one large one are encoded once and written out again and again;
    // encoding thousands of them would take far longer than the measurement.
    std::vector<QByteArray> small;
    for (quint32 i = 0; i < 8; ++i) {
        small.push_back(phoneLikeJpeg(QSize(640, 480), i, 85));
    }
    const QByteArray large = phoneLikeJpeg(QSize(4000, 3000), 99, 90);
    std::printf("  12 MP JPEG: %.1f MiB\n", large.size() / 1048576.0);
    const QDateTime base = QDateTime::currentDateTimeUtc().addDays(-1);
    for (int i = 0; i < photoCount; ++i) {
        const QString stem = QStringLiteral("photo_%1").arg(i, 5, 10, QChar(u'0'));
        // Times rise by one second per photo from a day ago. With 5000 photos the last is 4999
        // seconds after the first, still well in the past, so uploads made during the run are
        // newer than all of these.
        const QDateTime modified = base.addSecs(i);
        // With 5000 photos and 35 large ones, indexes 4965 to 4999 get the 12-megapixel picture.
        const bool isLarge = i >= photoCount - largeCount;
        writeFile(joinPath(photos, stem + ".json"),
                  record(QStringLiteral("Guest %1").arg(i + 1),
                         QStringLiteral("Congratulations and all the best!")),
                  modified);
        writeFile(joinPath(photos, stem + ".jpg"), isLarge ? large : small[size_t(i) % 8],
                  modified);
    }

    LiveWallWindowArgument argument;
    argument.eventId = QStringLiteral("bench");
    argument.eventName = QStringLiteral("Bench");
    argument.eventFolderPath = eventFolder;
    argument.design.selectedShape = QStringLiteral("Rounded Rectangle");

    // Two screens, as at a venue: the wall fills the second.
    const QString screens = dir.filePath(QStringLiteral("screens.json"));
    writeFile(screens, R"({"screens":[
        {"name":"Operator","x":0,"y":0,"width":1280,"height":720,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1},
        {"name":"Venue","x":1280,"y":0,"width":1920,"height":1080,"logicalDpi":96,"logicalBaseDpi":96,"dpr":1}]})");
    const QString logPath = dir.filePath(QStringLiteral("frames.log"));
    QProcess wall;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Qt's offscreen platform takes its screens from this file, so no real display is needed. The
    // second screen starts at x = 1280, where the first one ends.
    environment.insert("QT_QPA_PLATFORM", "offscreen:configfile=" + screens);
    environment.insert("QT_LOGGING_RULES", "qt.qpa.*=false");
    environment.insert("GLIMMORA_LIVE_WALL_FRAME_LOG", logPath);
    wall.setProcessEnvironment(environment);
    // The wall's errors show up on the bench's own error output, while its standard output is
    // thrown away to keep the figures readable.
    wall.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    wall.setStandardOutputFile(QProcess::nullDevice());
    wall.setProgram(QStringLiteral(GLIMMORA_APP_PATH));
    wall.setArguments({QStringLiteral("--window-argument"), argument.toText()});
    // Taken before start(), so the time to the first full frame includes launching the process. It
    // has to be the system clock: the wall's log stamps come from another process.
    const qint64 startedAt = QDateTime::currentMSecsSinceEpoch();
    wall.start();
    if (!wall.waitForStarted(10000)) {
        fail(QStringLiteral("the wall did not start: %1").arg(wall.errorString()));
    }
    const QString pid = QString::number(wall.processId());
    // Kills the wall on every way out of run(), also when a failure unwinds it. It is declared
    // after the process and the temporary folder, so it acts first and the folder is removed once
    // the wall has been stopped.
    struct Stop {
        QProcess& process;
        ~Stop() {
            process.kill();
            process.waitForFinished(5000);
        }
    } stop{wall};

    FrameLog log(logPath);
    QList<Frame> frames;
    // frames only ever grows, so an index into it stays valid. A pointer or reference might not,
    // because appending can move the list; the code below therefore keeps indexes or copies.
    const auto follow = [&] { frames += log.readNew(); };
    const int visible = std::min(photoCount, 35);
    std::optional<Frame> firstFull;
    if (!waitUntil(
            [&] {
                follow();
                for (const Frame& frame : frames) {
                    // A frame is full when it shows the expected number of photos, 35 or fewer,
                    // and none is still waiting to load.
                    if (frame.shown == visible && frame.pending == 0) {
                        firstFull = frame;
                        return true;
                    }
                }
                return false;
            },
            60000)) {
        fail(QStringLiteral("the wall never showed all %1 photos").arg(visible));
    }
    std::printf("Wall at %s\n", qPrintable(firstFull->size));
    std::printf("  start to first full frame: %lld ms\n", firstFull->atMs - startedAt);

    // Idle: the entrance has finished and nothing new arrives.
    pause(2000);
    // Reads what was logged while the wall settled, so that those frames are not counted as idle
    // ones.
    follow();
    const qsizetype framesBeforeIdle = frames.size();
    const auto cpuBefore = cpuSeconds(pid);
    pause(idleSeconds * 1000);
    const auto cpuAfter = cpuSeconds(pid);
    follow();
    // Either reading may be missing, and then no idle line is printed. As an example, 0.05 CPU
    // seconds over 10 seconds print as 0.50 %.
    if (cpuBefore && cpuAfter) {
        std::printf("  idle CPU over %d s: %.2f %% of a core, %lld frames\n", idleSeconds,
                    (*cpuAfter - *cpuBefore) * 100.0 / idleSeconds,
                    qlonglong(frames.size() - framesBeforeIdle));
    }

    std::vector<double> latencies;
    std::vector<double> paintTimes;
    std::vector<double> frameGaps;
    for (int k = 0; k < uploads; ++k) {
        const QString stem = QStringLiteral("upload_%1").arg(k);
        const QString picture = joinPath(photos, stem + ".jpg");
        const QString recordFile = joinPath(photos, stem + ".json");
        // An upload is written under a .part name and then renamed in the same folder, so a
        // finished name appears with its whole contents. The record is renamed last, and the clock
        // is read after that.
        writeFile(picture + ".part", large);
        writeFile(recordFile + ".part",
                  record(QStringLiteral("Arrival %1").arg(k + 1), QStringLiteral("Hello wall!")));
        if (!QFile::rename(picture + ".part", picture) ||
            !QFile::rename(recordFile + ".part", recordFile)) {
            fail(QStringLiteral("could not rename an upload"));
        }
        const qint64 renamedAt = QDateTime::currentMSecsSinceEpoch();
        // The search starts at the frames not read so far; earlier ones cannot show this upload.
        const qsizetype from = frames.size();
        qsizetype shownAt = -1;
        const QString name = stem + ".jpg";
        if (!waitUntil(
                [&] {
                    follow();
                    for (qsizetype i = from; i < frames.size(); ++i) {
                        if (frames[i].newest == name) {
                            shownAt = i;
                            return true;
                        }
                    }
                    return false;
                },
                10000)) {
            fail(QStringLiteral("upload %1 never reached the wall").arg(k));
        }
        latencies.push_back(double(frames[shownAt].atMs - renamedAt));
        // The entrance runs for 750 ms from the first frame that shows the new hero.
        pause(1500);
        follow();
        const qint64 animationEnd = frames[shownAt].atMs + 750;
        // The log is in time order, so the loop can stop at the first frame past the entrance.
        for (qsizetype i = shownAt; i < frames.size() && frames[i].atMs <= animationEnd; ++i) {
            paintTimes.push_back(frames[i].paintUs / 1000.0);
            // The first frame has no interval of its own: the one before it belongs to the still
            // wall, and that gap would measure waiting instead of animation.
            if (i > shownAt) {
                frameGaps.push_back(double(frames[i].atMs - frames[i - 1].atMs));
            }
        }
    }
    std::printf("Uploads of 12 MP photos while %d photos are in the event:\n", photoCount);
    printSeries("final rename to first frame", latencies, "ms");
    printSeries("paint time during a hero change", paintTimes, "ms");
    printSeries("frame interval during a hero change", frameGaps, "ms");

    // The operator hides the hero; the wall is told by its window message, as the operator
    // application tells it, rather than waiting for its once-a-second pass.
    std::vector<double> hideLatencies;
    // Kept across the rounds, so each write lists the earlier heroes too and none of them comes
    // back as the hero.
    PhotoModerationState moderation;
    for (int k = 0; k < hides; ++k) {
        pause(1000);
        follow();
        if (frames.isEmpty() || frames.last().newest == QStringLiteral("-")) {
            fail(QStringLiteral("the wall shows no hero to hide"));
        }
        const QString hero = frames.last().newest;
        moderation.hidden.insert(hero);
        // Written before the message goes out, so that the wall finds the new state when it is
        // told to look.
        PhotoModeration::write(eventFolder, moderation);
        // The count and the time are both taken before sending, so a frame drawn while send() is
        // still being waited for is found and measured.
        const qsizetype from = frames.size();
        const qint64 toldAt = QDateTime::currentMSecsSinceEpoch();
        QCoro::waitFor(WindowMessageClient::send(LiveWallWindows::endpointNameFor(argument.eventId),
                                                 LiveWallWindows::moderationChangedMethod,
                                                 std::chrono::milliseconds(5000)));
        qsizetype goneAt = -1;
        if (!waitUntil(
                [&] {
                    follow();
                    for (qsizetype i = from; i < frames.size(); ++i) {
                        // A frame with no hero at all is passed over; the wait ends at the first
                        // one that shows a different hero.
                        if (frames[i].newest != hero && frames[i].newest != QStringLiteral("-")) {
                            goneAt = i;
                            return true;
                        }
                    }
                    return false;
                },
                10000)) {
            fail(QStringLiteral("hidden photo %1 stayed on the wall").arg(hero));
        }
        hideLatencies.push_back(double(frames[goneAt].atMs - toldAt));
    }
    std::printf("Hiding the hero (moderation message, target under 250 ms):\n");
    printSeries("message to first frame without it", hideLatencies, "ms");
    // Must be read while the wall is running, because its process figures go away with it.
    if (const auto peak = processMemoryMiB(pid, "VmHWM")) {
        std::printf("  peak memory of the wall: %.0f MiB\n", *peak);
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    return glimmora::bench::runOffscreen("bench_live_wall", run, argc, argv);
}
