// Photo upload throughput and latency of the local event server. The server runs in this process;
// glimmora-device-sim plays the guests' phones in its own process. The throughput is set against
// the ceiling of writing and fsync'ing the same bytes directly, and the latency of single
// uploads is compared between an event with few and one with many photos. All traffic stays on
// 127.0.0.1. Usage: bench_uploads [--load-only RUNS] (only the many-devices load, RUNS times)
// or bench_uploads --tail-latency [UPLOADS] (the upload answer's tail at a steady 4 uploads per
// second into events of 100, 10,000 and 50,000 photos).

#include "base/app_error.h"
#include "base/app_paths.h"
#include "base/atomic_file.h"
#include "base/date_time.h"
#include "base/file_system.h"
#include "base/json_values.h"
#include "bench_support.h"
#include "event/event_files.h"
#include "event/guest_csv_format.h"
#include "event/guest_export_record.h"
#include "event/guest_records.h"
#include "net/multipart_reader.h"
#include "server/local_event_server.h"
#include "server/server_thread.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QStorageInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace glimmora;
using namespace glimmora::bench;

namespace {

// Decimal megabytes, as in the printed figures. At 4 MB each, the full load of 20 x 25 = 500
// photos comes to 2,000 MB.
constexpr qint64 photoBytes = 4'000'000;
constexpr int loadDevices = 20;
constexpr int uploadsPerDevice = 25;
// The disk ceiling writes this same number of files, so both throughputs are measured over equal
// amounts of data.
constexpr int photoCount = loadDevices * uploadsPerDevice;
constexpr int latencyUploads = 20;
constexpr int fewPhotos = 10;
constexpr int manyPhotos = 10'000;
// The interval of the stall meter's timer, which it subtracts again from the longest gap.
constexpr int tickMs = 5;
// A percentage of the best direct-write speed. The three targets decide the printed PASS or MISS
// and do not change the exit code.
constexpr double throughputTarget = 70.0;
constexpr double stallTargetMs = 50.0;
constexpr double latencyRatioTarget = 1.5;
// Odd, so that the median is a single middle value: index 4 of 9.
constexpr int pieceRounds = 9;

// The server logs one line per request; those would drown the figures.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    // Messages above debug level still reach stderr, so warnings stay visible.
    if (type != QtDebugMsg) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
}

double msSince(const QElapsedTimer& clock) {
    return double(clock.nsecsElapsed()) / 1e6;
}

// Sorts its own copy. An even count gives the upper of the two middle values, so four values yield
// index 2, and an empty list gives 0.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

const char* verdict(bool met) {
    return met ? "PASS" : "MISS";
}

// CPU seconds of this process (all threads) and of its waited-for children.
struct CpuTimes {
    // Both counters only grow, so a single reading means little: callers take one before and one
    // after and subtract.
    double self = 0;
    double children = 0;
};

CpuTimes cpuTimes() {
    CpuTimes times;
#ifdef Q_OS_UNIX
    // User and system time added together, since writing and socket traffic spend much of theirs
    // in the kernel.
    const auto seconds = [](const rusage& usage) {
        return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
               double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    };
    rusage usage{};
    if (getrusage(RUSAGE_SELF, &usage) == 0) {
        times.self = seconds(usage);
    }
    // A child is counted here once it has ended and been waited for, so the simulator's share must
    // be read after its exit.
    if (getrusage(RUSAGE_CHILDREN, &usage) == 0) {
        times.children = seconds(usage);
    }
#endif
    return times;
}

// Writes back what earlier steps left dirty, so that it does not slow the next measurement.
void flushFileSystem(const QString& folder) {
#ifdef Q_OS_LINUX
    // syncfs works on the whole file system that holds the folder, which is why any folder on it
    // will do. If the folder cannot be opened the flush is skipped silently, and outside Linux
    // nothing is flushed.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
#else
    Q_UNUSED(folder);
#endif
}

// Runs one of the server's tasks to its end; a failure or a hang ends the bench.
template <typename Result>
void finish(QCoro::Task<Result>& task, const char* what, int limitMs = 20000) {
    // Both flags are set from the continuations while waitUntil spins this thread's event loop.
    // The chained task is kept in a variable so that it lives as long as the wait.
    bool done = false;
    QString error;
    // Accepts any number of arguments, so tasks with and without a result both fit. The value is
    // dropped here; joinUrl shows how a caller keeps it.
    auto chained = task.then([&](auto&&...) { done = true; },
                             [&](const std::exception& e) {
                                 error = errorText(e);
                                 done = true;
                             });
    // A hang and a failure both become a BenchFailure, so callers such as startServer have one
    // exception type to handle.
    if (!waitUntil([&] { return done; }, limitMs)) {
        fail(QStringLiteral("%1 did not finish within %2 ms").arg(what).arg(limitMs));
    }
    if (!error.isEmpty()) {
        fail(QStringLiteral("%1 failed: %2").arg(what, error));
    }
}

// ---------------------------------------------------------------------------------------------
// The main thread's event loop: a timer that should tick every 5 ms records how late it is.

class StallMeter {
public:
    // Qt's default coarse timer may shift its ticks to save wake-ups, which would look like
    // lateness, so a precise one is asked for.
    StallMeter() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(tickMs);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { tick(); });
    }

    // Resets all figures, so results of an earlier run must be read before the next start. The
    // first gap is measured from here, as the last tick is set to time zero.
    void start() {
        m_longestGapNs = 0;
        m_longestAtNs = 0;
        m_over16 = 0;
        m_over50 = 0;
        m_ticks = 0;
        m_clock.start();
        m_lastNs = 0;
        m_timer.start();
    }

    void stop() {
        // Counts a last tick by hand, so that a stall still in progress when the run ends is not
        // lost.
        tick();
        m_timer.stop();
    }

    // Lateness, not the raw gap: ticks 30 ms apart mean a 25 ms stall. The lower bound covers a
    // longest gap shorter than the interval, as in a run stopped at once.
    double longestStallMs() const { return std::max(0.0, double(m_longestGapNs) / 1e6 - tickMs); }
    // The time at which the longest gap began, counted from start().
    double longestStallAtS() const { return double(m_longestAtNs) / 1e9; }
    qint64 gapsOver16() const { return m_over16; }
    qint64 gapsOver50() const { return m_over50; }
    qint64 ticks() const { return m_ticks; }

private:
    // Measures the distance from the previous tick, whether the timer or stop() calls it.
    void tick() {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 gap = now - m_lastNs;
        m_lastNs = now;
        ++m_ticks;
        if (gap > m_longestGapNs) {
            m_longestGapNs = gap;
            // now - gap is the previous tick, the last moment at which the loop was known to
            // respond.
            m_longestAtNs = now - gap;
        }
        // These counts use the raw gap, and one gap can be in both: 52 ms raises each counter,
        // although it is reported as a 47 ms stall.
        m_over16 += gap > 16'000'000 ? 1 : 0;
        m_over50 += gap > 50'000'000 ? 1 : 0;
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_lastNs = 0;
    qint64 m_longestGapNs = 0;
    qint64 m_longestAtNs = 0;
    qint64 m_over16 = 0;
    qint64 m_over50 = 0;
    qint64 m_ticks = 0;
};

// Reads the meter's last run, so it has to be called before the meter is started again.
void printStalls(const StallMeter& meter) {
    std::printf("  UI (main) thread event loop, server on its own thread (%d ms timer, %lld "
                "ticks): longest stall %.1f ms "
                "(%.1f s into the run); gaps over 16 ms: %lld, over 50 ms: %lld\n",
                tickMs, static_cast<long long>(meter.ticks()), meter.longestStallMs(),
                meter.longestStallAtS(), static_cast<long long>(meter.gapsOver16()),
                static_cast<long long>(meter.gapsOver50()));
}

// ---------------------------------------------------------------------------------------------
// The server in this process, on a free port.

EventModel makeEvent(const QString& saveLocation, const QString& name) {
    // The save location is created first, as each measurement uses a new folder below the
    // temporary root.
    QDir().mkpath(saveLocation);
    try {
        return EventFiles::createEvent(NewEvent{.clientName = QStringLiteral("Bench Client"),
                                                .eventDate = DateTime::nowLocal(),
                                                .eventName = name,
                                                .saveLocation = saveLocation});
    } catch (const std::exception& e) {
        // Turned into a BenchFailure, the type that main reports.
        fail(QStringLiteral("cannot create the event: %1").arg(errorText(e)));
    }
}

// As in the application: the server on a thread of its own, this thread playing the screen's.
// Retries when the probed port was taken before the server bound it.
std::unique_ptr<ServerThread> startServer(const EventModel& event) {
    // Holds the reason of the latest failed attempt, which is raised once all three are used up.
    QString lastError;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Each attempt probes for another port and builds a new host. A failed host is destroyed
        // at the end of its round, before the next one is made.
        auto host =
            std::make_unique<ServerThread>(std::make_unique<LocalEventServer>(freeLoopbackPort()));
        // Captures the event by value, so the work owns its copy and does not depend on this stack
        // frame.
        const auto start = [event](LocalEventServer& server) {
            EventConfiguration configuration = EventConfiguration::of(event);
            // The configuration is marked active and handed over before start(), so the server is
            // set up for the event by the time it is started.
            configuration.isActive = true;
            server.configureEvent(configuration);
            return server.start();
        };
        try {
            // The task is a named variable because finish() takes it by reference and waits on it.
            QCoro::Task<QString> started = host->call(start);
            finish(started, "start()");
            return host;
        } catch (const BenchFailure& failure) {
            lastError = failure.message;
        }
    }
    fail(lastError);
}

QString joinUrl(ServerThread& host) {
    // The link is asked for with the loopback address, so the simulator connects within this
    // machine.
    QCoro::Task<QString> url =
        host.call([](LocalEventServer& server) { return server.joinUrlFor(loopback); });
    QString result;
    // finish() discards results, so the URL is copied out in a continuation first, and the wait is
    // then on that continuation.
    auto kept = url.then([&result](const QString& value) { result = value; });
    finish(kept, "joinUrlFor()");
    return result;
}

// Does nothing for an empty pointer. The server is stopped and that stop awaited before the host
// is destroyed; the pointer is then empty, so a second call is harmless.
void stopServer(std::unique_ptr<ServerThread>& host) {
    if (host) {
        QCoro::Task<> stop = host->call([](LocalEventServer& server) { return server.stop(); });
        finish(stop, "stop()");
        host.reset();
    }
}

// ---------------------------------------------------------------------------------------------
// glimmora-device-sim in its own process; this thread's event loop serves it meanwhile.

struct SimRun {
    // The simulator's last output line as a JSON object. Counts and latencies are taken from here,
    // since they are measured on the clients' side.
    QJsonObject figures;
    // Stays -1 when the simulator crashed instead of exiting, so it cannot be mistaken for
    // success.
    int exitCode = -1;
    // From just before the launch to the end of the event loop, so it is longer than the
    // simulator's own uploadSeconds.
    double wallSeconds = 0;
    // The whole process's CPU time, this thread and the stall meter included, because the server
    // lives in the same process.
    double serverCpuSeconds = 0;
    double simCpuSeconds = 0;
    QByteArray errors;
};

// A missing key, or a value that is not a number, gives 0. Callers guard their divisions against
// that where a ratio is formed.
double number(const QJsonObject& object, const char* key) {
    return object.value(QLatin1String(key)).toDouble();
}

// Reads from the nested latencyMs object, with the same 0 for anything missing.
double latency(const QJsonObject& figures, const char* key) {
    return figures.value(QLatin1String("latencyMs"))
        .toObject()
        .value(QLatin1String(key))
        .toDouble();
}

// Launches the simulator, keeps this thread in its event loop until it ends, and gathers figures
// from three sources: the JSON output, the CPU counters and the meter. The meter belongs to the
// caller and keeps this run's stalls until its next start.
SimRun runSim(const QString& program, const QString& link, int devices, int uploads,
              StallMeter& meter, qint64 bytes = photoBytes, double rate = 0) {
    QProcess process;
    process.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    QByteArray out;
    QByteArray err;
    // Read as it comes, so that no pipe ever fills.
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process,
                     [&] { out += process.readAllStandardOutput(); });
    QObject::connect(&process, &QProcess::readyReadStandardError, &process,
                     [&] { err += process.readAllStandardError(); });
    // Passed to the simulator as its own limit, 240 s. The loop below waits 20 s longer, so the
    // simulator can give up by itself and still report before it is killed.
    const int limitMs = 240'000;
    // Taken before the launch, so that the differences cover this run and not the simulators that
    // ran earlier.
    const CpuTimes before = cpuTimes();
    QElapsedTimer clock;
    clock.start();
    meter.start();
    process.start(program,
                  {QStringLiteral("--link"), link, QStringLiteral("--host"), loopback,
                   QStringLiteral("--devices"), QString::number(devices),
                   QStringLiteral("--uploads"), QString::number(uploads), QStringLiteral("--size"),
                   QString::number(bytes), QStringLiteral("--rate"), QString::number(rate),
                   QStringLiteral("--timeout-ms"), QString::number(limitMs),
                   QStringLiteral("--json")});
    // The meter is stopped by hand here because fail() throws past the regular stop below.
    if (!process.waitForStarted(10000)) {
        meter.stop();
        fail(QStringLiteral("cannot start %1: %2").arg(program, process.errorString()));
    }
    // Running an event loop, not a blocking wait, keeps the meter ticking and the pipes drained
    // while the uploads run.
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(limitMs + 20'000, &loop, &QEventLoop::quit);
    loop.exec();
    // Stopped before the output is parsed, so that this function's own work does not count as a
    // stall.
    meter.stop();
    SimRun run;
    run.wallSeconds = double(clock.nsecsElapsed()) / 1e9;
    // Still running means that the timer ended the loop. The process is killed and waited for
    // before the failure is raised.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        fail(QStringLiteral("glimmora-device-sim did not finish"));
    }
    // Picks up what arrived after the last read signal; without this the final JSON line could be
    // cut short.
    out += process.readAllStandardOutput();
    err += process.readAllStandardError();
    // The process has been reaped by now, so its CPU time is included in the children's counter.
    const CpuTimes after = cpuTimes();
    run.serverCpuSeconds = after.self - before.self;
    run.simCpuSeconds = after.children - before.children;
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.errors = err;
    // The last line is taken as the figures, whatever was printed above it. Trimming removes the
    // final line break, which would otherwise leave an empty last element.
    const QList<QByteArray> lines = out.trimmed().split('\n');
    run.figures = QJsonDocument::fromJson(lines.last()).object();
    // An empty object covers missing and unreadable JSON alike. The end of both outputs goes into
    // the message, as that is where the cause is likely to be.
    if (run.figures.isEmpty()) {
        fail(QStringLiteral("no JSON figures from glimmora-device-sim (exit %1): %2")
                 .arg(run.exitCode)
                 .arg(QString::fromUtf8(out.right(2000) + err.right(2000))));
    }
    return run;
}

// What went wrong in a run, in a few lines.
void printSimProblems(const SimRun& run) {
    const double answered = number(run.figures, "uploadsAnswered");
    const double stored = number(run.figures, "stored");
    // Silent when the simulator succeeded and each answered upload was also stored, so a normal
    // run adds nothing to the report.
    if (run.exitCode == 0 && answered == stored) {
        return;
    }
    std::printf("  simulator exit code %d; answers by status %s; violations %.0f\n", run.exitCode,
                QJsonDocument(run.figures.value(QStringLiteral("statusCounts")).toObject())
                    .toJson(QJsonDocument::Compact)
                    .constData(),
                number(run.figures, "violations"));
    for (const QJsonValue& problem : run.figures.value(QStringLiteral("problems")).toArray()) {
        std::printf("    %.0fx %s\n", problem.toObject().value(QStringLiteral("count")).toDouble(),
                    qPrintable(problem.toObject().value(QStringLiteral("problem")).toString()));
    }
    // The first five lines at most, so that a repeated error does not bury the figures.
    for (const QByteArray& line : run.errors.trimmed().split('\n').mid(0, 5)) {
        std::printf("    simulator: %s\n", line.constData());
    }
}

// ---------------------------------------------------------------------------------------------
// Writing the same bytes straight to disk.

QByteArray randomBytes(qint64 size, quint32 seed) {
    // Filled in 4-byte words, so the size has to be a multiple of four: 4,000,000 bytes are
    // 1,000,000 words. Random content also keeps a compressing file system from making the writes
    // look cheaper.
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(seed);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
    return bytes;
}

void writeAndSync(const QString& path, const QByteArray& bytes) {
#ifdef Q_OS_UNIX
    // An existing file is truncated, so a repeated run writes the full length again.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) {
        fail(QStringLiteral("cannot create %1").arg(path));
    }
    qint64 written = 0;
    // write() may accept fewer bytes than offered, so the loop goes on from where the last call
    // stopped. Zero or a negative result ends the run.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n <= 0) {
            ::close(fd);
            fail(QStringLiteral("cannot write %1").arg(path));
        }
        written += n;
    }
    // Without the fsync the time would cover little more than a copy into the page cache. The
    // descriptor is closed before fail() in each branch, since the exception skips the close at
    // the end.
    if (::fsync(fd) != 0) {
        ::close(fd);
        fail(QStringLiteral("cannot fsync %1").arg(path));
    }
    ::close(fd);
#else
    FileSystem::writeDurably(path, bytes);
#endif
}

// On some virtual machines memory freed by the guest is handed back to the host within seconds,
// and taking it again costs a host fault per page: files written right after others were deleted
// run up to twice as fast as files written into settled memory. The uploads run in settled memory,
// so every measurement compared with them waits for the same state first.
constexpr int settleMs = 8000;

void settleMemory() {
    // Blocks the thread and with it the event loop, so callers do this while no server is running.
    QThread::msleep(settleMs);
}

// Milliseconds per MB for touching fresh memory for the first time.
double firstTouchMsPerMB() {
    // 256 << 20 is 268,435,456 bytes, far more than the processor caches usually hold.
    constexpr qint64 size = 256 << 20;
    QElapsedTimer clock;
    clock.start();
    // Plain new leaves the chars uninitialised. make_unique would zero them and touch each page
    // before the loop does.
    std::unique_ptr<char[]> block(new char[size]);
    // One write per 4,096 bytes, 65,536 in all, is enough to make the system supply each page of
    // that size.
    for (qint64 offset = 0; offset < size; offset += 4096) {
        block[offset] = char(offset);
    }
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    // Keeps the writes from being optimised away.
    volatile char sink = block[size - 4096];
    Q_UNUSED(sink);
    // Divided by decimal megabytes: 67 ms over 268.4 MB is about 0.25 ms per MB.
    return ms / (double(size) / 1e6);
}

// Writes file `index` of a run into the folder; raises on failure.
using FileWriter = std::function<void(const QString& folder, int index)>;

// Seconds for `count` files written by `threads` threads, then the folder fsync'ed.
double timedWrites(const QString& folder, int threads, int count, const FileWriter& writeOne) {
    // The order matters: older dirty data is written back, then memory settles, and only then does
    // the clock start. Otherwise one run would pay for what the previous one left behind.
    QDir().mkpath(folder);
    flushFileSystem(folder);
    settleMemory();
    // Hands out the file numbers. Each increment gives a number to one worker, so with 500 files
    // the numbers 0 to 499 are each used once however fast the single threads are.
    std::atomic<int> next{0};
    // Once set, the other workers finish the file in hand and take no more.
    std::atomic<bool> failed{false};
    QElapsedTimer clock;
    clock.start();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        // An exception leaving a std::thread would terminate the process. It is therefore printed
        // here and reduced to a flag, and fail() is called on the calling thread after the joins.
        workers.emplace_back([&] {
            for (int i = next++; i < count && !failed; i = next++) {
                try {
                    writeOne(folder, i);
                } catch (const BenchFailure& failure) {
                    std::fprintf(stderr, "%s\n", qPrintable(failure.message));
                    failed = true;
                } catch (const std::exception& e) {
                    std::fprintf(stderr, "%s\n", qPrintable(errorText(e)));
                    failed = true;
                }
            }
        });
    }
    for (std::thread& worker : workers) {
        worker.join();
    }
    // Inside the timed part, because new files are durable only when their directory entries are
    // too.
    FileSystem::syncDirectory(folder);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    if (failed) {
        fail(QStringLiteral("writing the files in %1 failed").arg(folder));
    }
    // Deleted and flushed after the time is taken, so neither is charged to this run or carried
    // into the next one. The parent folder is used because this one is gone.
    QDir(folder).removeRecursively();
    flushFileSystem(QFileInfo(folder).absolutePath());
    return seconds;
}

// The upload pipeline's durable commit of one submission, step by step as it does it.
void pipelineCommit(const QString& folder, int index, const QByteArray& photo,
                    const QByteArray& record) {
    // Called by several threads at once with different indexes, so the file names do not collide.
    const QString photoFile = QStringLiteral("%1/photo_%2.jpg").arg(folder).arg(index);
    const QString recordFile = QStringLiteral("%1/photo_%2.json").arg(folder).arg(index);
    // The answer is not needed: the call is there for its cost.
    FileSystem::isFile(photoFile);
    // Also part of the cost. In a new folder there are no leftovers to remove.
    FileSystem::removeQuietly(photoFile + QStringLiteral(".part"));
    FileSystem::removeQuietly(recordFile + QStringLiteral(".part"));
    // Both files are complete and durable under temporary names before either is renamed, so a
    // final name cannot stand for half a file.
    FileSystem::writeDurably(photoFile + QStringLiteral(".part"), photo);
    FileSystem::writeDurably(recordFile + QStringLiteral(".part"), record);
    // The record goes first: if the work stops between the renames there is a record without its
    // photo, and not a photo without its record.
    FileSystem::rename(recordFile + QStringLiteral(".part"), recordFile);
    FileSystem::rename(photoFile + QStringLiteral(".part"), photoFile);
    // Makes the two renames themselves durable. With several threads each commit syncs the same
    // folder, unlike the plain writes, which sync it once at the end.
    FileSystem::syncDirectory(folder);
}

// ---------------------------------------------------------------------------------------------
// Events that already hold many photos.

// Complete photo and record pairs as the upload pipeline leaves them; small photos suffice.
double prefillPhotos(const EventModel& event, int count) {
    QElapsedTimer clock;
    clock.start();
    const QString photos = joinPath(event.eventFolderPath(), QStringLiteral("Photos"));
    QDir().mkpath(photos);
    // About 2 KB each, so 50,000 of them need roughly 100 MB where 4 MB photos would need 200 GB.
    // All the files share these bytes.
    const QByteArray photo = "\xff\xd8\xff\xe0" + randomBytes(2048, 7) + "\xff\xd9";
    // Upload times are one second apart and end one second before now. The cast matters: 50,000 *
    // 1,000,000 is 50 billion, too large for a 32-bit int.
    const qint64 firstUs = DateTime::nowUtc().microsecondsSinceEpoch() - qint64(count) * 1'000'000;
    for (int i = 0; i < count; ++i) {
        // Padded to six digits, so the names sort in upload order up to 999999.
        const QString submissionId = QStringLiteral("prefill-%1").arg(i, 6, 10, QChar(u'0'));
        const QString fileName = QStringLiteral("photo_%1.jpg").arg(submissionId);
        Json record = Json::object();
        record["eventId"] = jsonString(event.eventId());
        record["submissionId"] = jsonString(submissionId);
        record["photoFileName"] = jsonString(fileName);
        record["guestName"] = jsonString(QStringLiteral("Guest %1").arg(i + 1));
        record["guestMessage"] =
            jsonString(QStringLiteral("Message number %1, with a comma").arg(i + 1));
        // Spreads the photos over 50 device names: photo 50 belongs to device 0 again.
        record["deviceId"] = jsonString(QStringLiteral("prefill-device-%1").arg(i % 50));
        record["uploadedAt"] =
            jsonString(DateTime::fromMicrosecondsSinceEpoch(firstUs + qint64(i) * 1'000'000, true)
                           .toIsoString());
        QFile photoFile(joinPath(photos, fileName));
        QFile recordFile(joinPath(photos, QStringLiteral("photo_%1.json").arg(submissionId)));
        // Evaluated left to right, so the first step that fails stops the chain and ends the
        // bench.
        if (!photoFile.open(QIODevice::WriteOnly) || photoFile.write(photo) != photo.size() ||
            !recordFile.open(QIODevice::WriteOnly) || recordFile.write(dumpJson(record)) <= 0) {
            fail(QStringLiteral("cannot pre-fill %1").arg(photos));
        }
    }
    // Part of the returned time. It also keeps the write-back of thousands of small files out of
    // the measurements that follow.
    flushFileSystem(photos);
    return msSince(clock);
}

struct LatencyRun {
    // Kept so that benchCsvPieces can go on using the filled event after the latency run.
    QString eventFolder;
    int photosBefore = 0;
    double prefillMs = 0;
    double coldCsvMs = 0;
    double warmCsvMs = 0;
    double p50 = 0;
    double p95 = 0;
    double max = 0;
    double stored = 0;
    double csvPending = 0;
    double longestStallMs = 0;
};

double timeCsvRebuild(const QString& eventFolder) {
    QElapsedTimer clock;
    clock.start();
    // A rebuild that did not write its file ends the bench, so no time is reported for work that
    // was not done.
    if (!GuestRecords::syncGuestDataFromMetadata(eventFolder)) {
        fail(QStringLiteral("the guest CSV of %1 could not be written").arg(eventFolder));
    }
    return msSince(clock);
}

// Builds an event with the given number of photos, warms its records, then uploads to it from a
// single device, so the uploads follow each other and their latency is free of queueing between
// devices.
LatencyRun latencyRun(const QString& root, const QString& simProgram, int photosBefore,
                      StallMeter& meter) {
    LatencyRun result;
    result.photosBefore = photosBefore;
    const EventModel event =
        makeEvent(joinPath(root, QStringLiteral("latency-%1").arg(photosBefore)),
                  QStringLiteral("Latency %1").arg(photosBefore));
    result.eventFolder = event.eventFolderPath();
    result.prefillMs = prefillPhotos(event, photosBefore);
    // As in a running event: the records are parsed once and then served from the cache.
    result.coldCsvMs = timeCsvRebuild(event.eventFolderPath());
    // The second call finds the records already parsed; the difference from the first is the price
    // of parsing them.
    result.warmCsvMs = timeCsvRebuild(event.eventFolderPath());
    flushFileSystem(event.eventFolderPath());

    // Started after the pre-fill, so the server meets the event with its photos in place and is
    // not running while they are written.
    std::unique_ptr<ServerThread> server = startServer(event);
    const SimRun run = runSim(simProgram, joinUrl(*server), 1, latencyUploads, meter);
    stopServer(server);
    printSimProblems(run);
    result.p50 = latency(run.figures, "p50");
    result.p95 = latency(run.figures, "p95");
    result.max = latency(run.figures, "max");
    result.stored = number(run.figures, "stored");
    result.csvPending = number(run.figures, "csvPending");
    // Read now, because the meter is shared and the next run clears it.
    result.longestStallMs = meter.longestStallMs();
    return result;
}

// ---------------------------------------------------------------------------------------------
// Where an upload's time goes, each piece on its own.

QByteArray uploadBody(const QByteArray& boundary, const QByteArray& photo) {
    // Four text fields and the photo make five parts, which benchPieces checks for. The photo
    // comes last, so its size can be checked through the last part.
    QByteArray body;
    const auto field = [&](const char* name, const QByteArray& value) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
                "\"\r\n\r\n" + value + "\r\n";
    };
    field("eventId", "event-id");
    field("name", "Zo\xc3\xab Bench");
    field("message", "Photo from the bench");
    field("submissionId", "bench-1");
    // The line break after the photo belongs to the delimiter and not to the data, and the two
    // dashes after the last boundary end the body.
    body += "--" + boundary +
            "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"p.jpg\"\r\n"
            "Content-Type: image/jpeg\r\n\r\n" +
            photo + "\r\n--" + boundary + "--\r\n";
    return body;
}

// Times the steps one by one, with no server or network involved, so that the latency measured
// earlier can be attributed.
void benchPieces(const QString& root, const QByteArray& photo) {
    std::printf("\nWhere an upload's time goes (each piece alone, median of %d)\n", pieceRounds);
    const QByteArray boundary = "----glimmora-bench-boundary";
    const QByteArray body = uploadBody(boundary, photo);
    std::vector<double> parse;
    for (int i = 0; i < pieceRounds; ++i) {
        QElapsedTimer clock;
        clock.start();
        const QList<MultipartPart> parts = MultipartReader::parse(body, boundary);
        // The time is taken before the result is checked, so the check is not part of it.
        parse.push_back(msSince(clock));
        if (parts.size() != 5 || parts.last().data.size() != photo.size()) {
            fail(QStringLiteral("the multipart body did not parse as expected"));
        }
    }
    std::printf("  multipart parse of a %.1f MB body: %.2f ms\n", double(body.size()) / 1e6,
                median(parse));

    // The pipeline's own write sequence: two flushed files, two renames, the folder flushed.
    const QString photos = joinPath(root, QStringLiteral("pieces"));
    // On the same temporary root as the events, so the writes meet the same disk.
    QDir().mkpath(photos);
    const QByteArray record(320, 'r');
    std::vector<double> photoWrite;
    std::vector<double> recordWrite;
    std::vector<double> commit;
    std::vector<double> total;
    for (int i = 0; i < pieceRounds; ++i) {
        const QString photoFile = joinPath(photos, QStringLiteral("photo_%1.jpg").arg(i));
        const QString recordFile = joinPath(photos, QStringLiteral("photo_%1.json").arg(i));
        QElapsedTimer clock;
        // One clock runs through all the steps and the pieces are differences. Readings of 12, 14
        // and 17 ms give 12 for the photo, 2 for the record and 3 for the renames with the folder.
        clock.start();
        FileSystem::writeDurably(photoFile + QStringLiteral(".part"), photo);
        photoWrite.push_back(msSince(clock));
        const double afterPhoto = msSince(clock);
        FileSystem::writeDurably(recordFile + QStringLiteral(".part"), record);
        recordWrite.push_back(msSince(clock) - afterPhoto);
        const double afterRecord = msSince(clock);
        FileSystem::rename(recordFile + QStringLiteral(".part"), recordFile);
        FileSystem::rename(photoFile + QStringLiteral(".part"), photoFile);
        FileSystem::syncDirectory(photos);
        commit.push_back(msSince(clock) - afterRecord);
        // The median of the totals is taken separately, so the three printed pieces need not add
        // up to it exactly.
        total.push_back(msSince(clock));
    }
    std::printf("  the pipeline's write of one upload: %.2f ms (photo write+fsync %.2f, record "
                "write+fsync %.2f, renames+folder fsync %.2f)\n",
                median(total), median(photoWrite), median(recordWrite), median(commit));
    QDir(photos).removeRecursively();
}

// The parts of one guest CSV rebuild, on an event that holds many records.
void benchCsvPieces(const QString& eventFolder) {
    // Expects an event whose records have been loaded before: the rebuild timed below is reported
    // as running with a warm cache.
    const QString photos = joinPath(eventFolder, QStringLiteral("Photos"));
    // Walks the folder and counts the record files, with or without asking for their size and
    // time. The difference between the two is the cost of checking the cache.
    const auto list = [&](bool withStats) {
        int records = 0;
        for (const auto& entry : std::filesystem::directory_iterator(FileSystem::toPath(photos))) {
            const QString name = FileSystem::fromPath(entry.path().filename());
            if (name.endsWith(QStringLiteral(".json"))) {
                ++records;
                if (withStats) {
                    // What the rebuild asks of every record file to check its cache.
                    (void)entry.file_size();
                    (void)entry.last_write_time();
                }
            }
        }
        return records;
    };
    std::vector<double> namesOnly;
    std::vector<double> withStats;
    int records = 0;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        // This count is used in the report. It is taken before the commits further down add five
        // more records.
        records = list(false);
        namesOnly.push_back(msSince(clock));
        clock.restart();
        list(true);
        withStats.push_back(msSince(clock));
    }
    // Loaded once, outside the timed loop, so the next figure is formatting alone.
    const QList<GuestExportRecord> guests = GuestRecords::loadGuestExportRecords(eventFolder);
    std::vector<double> format;
    QByteArray csv;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        QString text = GuestCsvFormat::header(false) + u'\n';
        // Numbering starts again in each round, so the rounds all produce the same text.
        int serial = 0;
        for (const GuestExportRecord& guest : guests) {
            text += GuestCsvFormat::row(false, ++serial, guest.photoFileName, guest.guestName,
                                        guest.guestMessage, {}, guest.uploadedAt);
            text += u'\n';
        }
        // Encoding to UTF-8 is part of the timed work. The bytes of the last round are the ones
        // written below.
        csv = text.toUtf8();
        format.push_back(msSince(clock));
    }
    std::vector<double> write;
    // A name of its own, so that the event's guest CSV is not overwritten by the timing.
    const QString copy = joinPath(eventFolder, QStringLiteral("bench_copy.csv"));
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer clock;
        clock.start();
        AtomicFile::writeString(copy, csv);
        write.push_back(msSince(clock));
    }
    std::vector<double> rebuild;
    // The complete operation, to set against the pieces above.
    for (int i = 0; i < 5; ++i) {
        rebuild.push_back(timeCsvRebuild(eventFolder));
    }
    // What an upload's answer waits for: the rebuild after its own commit, listing trusted.
    std::vector<double> afterCommit;
    for (int i = 0; i < 5; ++i) {
        // A new id per round, so each one really adds a record. The later rounds therefore work on
        // an event that is slightly larger.
        const QString id = QStringLiteral("bench_commit_%1").arg(i);
        const QString photos = joinPath(eventFolder, QStringLiteral("Photos"));
        const QString recordFile = joinPath(photos, QStringLiteral("photo_%1.json").arg(id));
        Json record = Json::object();
        record["photoFileName"] = jsonString(QStringLiteral("photo_%1.jpg").arg(id));
        record["guestName"] = "Bench Guest";
        record["guestMessage"] = "Committed just now";
        record["uploadedAt"] = jsonString(DateTime::nowUtc().toIsoString());
        // Both files are in place before the clock starts: the commit itself was timed elsewhere,
        // and here only the rebuild counts. Three bytes are enough for the photo.
        FileSystem::writeDurably(joinPath(photos, QStringLiteral("photo_%1.jpg").arg(id)), "jpg");
        FileSystem::writeDurably(recordFile, dumpJson(record));
        QElapsedTimer clock;
        clock.start();
        // Names just the one new record file, the way to tell the rebuild what changed since the
        // last one.
        if (!GuestRecords::syncGuestDataAfterCommits(eventFolder, {recordFile})) {
            fail(QStringLiteral("the guest CSV of %1 could not be written").arg(eventFolder));
        }
        afterCommit.push_back(msSince(clock));
    }
    std::printf("  guest CSV rebuild after one upload's commit (recent listing trusted): %.1f ms\n",
                median(afterCommit));
    std::printf("  guest CSV rebuild with %d records (cache warm): %.1f ms, of which about:\n",
                records, median(rebuild));
    std::printf("    listing the Photos folder: %.1f ms with the size and time of every record "
                "file, %.1f ms names only\n",
                median(withStats), median(namesOnly));
    std::printf("    formatting %lld rows (local date and time per row): %.1f ms\n",
                static_cast<long long>(guests.size()), median(format));
    std::printf("    writing the %.0f KB CSV (temporary file, fsync, renames): %.1f ms\n",
                double(csv.size()) / 1024.0, median(write));
}

// ---------------------------------------------------------------------------------------------

QByteArray loadAverage() {
    QFile file(QStringLiteral("/proc/loadavg"));
    // Where /proc is missing the text n/a is printed instead.
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed() : QByteArray("n/a");
}

void printMachine(const QString& root) {
    const QStorageInfo storage(root);
    // Stays 0 where /proc/meminfo cannot be read, and the report then says 0.0 GiB.
    qint64 memoryKiB = 0;
    QFile meminfo(QStringLiteral("/proc/meminfo"));
    if (meminfo.open(QIODevice::ReadOnly)) {
        for (const QByteArray& line : meminfo.readAll().split('\n')) {
            if (line.startsWith("MemTotal:")) {
                // The 9 skips the label MemTotal: and the trimmed rest starts with the number in
                // KiB. 16,777,216 KiB is printed as 16.0 GiB.
                memoryKiB = line.mid(9).trimmed().split(' ').first().toLongLong();
            }
        }
    }
    std::printf("GLIMMORA upload benchmark (Qt %s)\n", qVersion());
    std::printf("  cores: %d; memory: %.1f GiB; thread pool: %d threads\n",
                QThread::idealThreadCount(), double(memoryKiB) / 1024.0 / 1024.0,
                QThreadPool::globalInstance()->maxThreadCount());
    std::printf("  temporary folder %s on %s (%s): %.1f GB free of %.1f GB\n", qPrintable(root),
                storage.device().constData(), storage.fileSystemType().constData(),
                double(storage.bytesAvailable()) / 1e9, double(storage.bytesTotal()) / 1e9);
    std::printf("  load average: %s (other work on the machine skews every figure)\n",
                loadAverage().constData());
    std::printf("  fresh memory, first touch: %.2f ms per MB (a fault per page; where this is "
                "high, every copy into new memory is slow)\n",
                firstTouchMsPerMB());
    // Flushed here and after the later steps, because stdout is fully buffered when redirected and
    // the following measurement may take minutes.
    std::fflush(stdout);
}

// Only the many-devices load, again and again: for quick figures on a noisy machine, and as a
// long-running check of the server under load.
int runLoadOnly(const QString& root, const QString& simProgram, int runs) {
    // One meter for all runs: runSim restarts it each time.
    StallMeter meter;
    int failedRuns = 0;
    for (int run = 1; run <= runs; ++run) {
        // The save location is shared, and the run number keeps the event names apart.
        const EventModel event = makeEvent(joinPath(root, QStringLiteral("events")),
                                           QStringLiteral("Upload Bench %1").arg(run));
        std::unique_ptr<ServerThread> server = startServer(event);
        const SimRun load =
            runSim(simProgram, joinUrl(*server), loadDevices, uploadsPerDevice, meter);
        // Stopped before the event's folder is deleted below, so that the server is not working in
        // a folder that disappears.
        stopServer(server);
        // The simulator's own upload time, without its start-up. 500 photos of 4 MB in 10 s come
        // to 200 MB/s; when nothing was timed or stored, 0 is printed instead of dividing.
        const double uploadSeconds = number(load.figures, "uploadSeconds");
        const double stored = number(load.figures, "stored");
        std::printf("  run %d: %.0f of %d stored, %.1f MB/s, latency ms p50 %.1f, p95 %.1f; server "
                    "%.2f core-ms per MB\n",
                    run, stored, photoCount,
                    uploadSeconds > 0 ? stored * double(photoBytes) / 1e6 / uploadSeconds : 0.0,
                    latency(load.figures, "p50"), latency(load.figures, "p95"),
                    stored > 0
                        ? load.serverCpuSeconds * 1000.0 / (stored * double(photoBytes) / 1e6)
                        : 0.0);
        printSimProblems(load);
        std::fflush(stdout);
        // The same condition that makes printSimProblems speak, so each run counted here has also
        // printed its details.
        if (load.exitCode != 0 || stored != number(load.figures, "uploadsAnswered")) {
            ++failedRuns;
        }
        // Each run leaves about 2 GB, so the photos are removed before the next one.
        QDir(event.eventFolderPath()).removeRecursively();
    }
    std::printf("  %d of %d runs with problems\n", failedRuns, runs);
    // Becomes the exit code of the process, so a script can use this mode as a check.
    return failedRuns == 0 ? 0 : 1;
}

// The answer's tail while guests upload at a steady pace, against the photos already there:
// what the guest CSV costs each upload as the event grows.
int runTailLatency(const QString& root, const QString& simProgram, int uploads) {
    // The uploads are divided among the devices: 400 become 100 for each. At four per second in
    // all, one event size then takes about 100 s.
    constexpr int devices = 4;
    constexpr double rate = 4;
    constexpr qint64 bytes = 2'000'000;
    // Judges the growth from 100 to 10,000 photos. The figure for 50,000 is printed without a
    // verdict.
    constexpr double tailRatioTarget = 2.0;
    std::printf("\nTail latency: %d uploads of %.1f MB from %d devices at %.0f per second, into "
                "an event that already holds N photos\n",
                uploads, double(bytes) / 1e6, devices, rate);
    std::fflush(stdout);
    StallMeter meter;
    // Filled in the order of the sizes below, and the ratios afterwards rely on that: index 0 is
    // 100 photos, 1 is 10,000 and 2 is 50,000.
    std::vector<double> p99s;
    for (const int photosBefore : {100, 10'000, 50'000}) {
        const EventModel event =
            makeEvent(joinPath(root, QStringLiteral("tail-%1").arg(photosBefore)),
                      QStringLiteral("Tail %1").arg(photosBefore));
        const double prefillMs = prefillPhotos(event, photosBefore);
        // Run before the server starts, so that parsing all the records is reported here and does
        // not fall on the first upload.
        const double coldCsvMs = timeCsvRebuild(event.eventFolderPath());
        // Flush, settle, start: the pre-filled files are on disk and memory is quiet before the
        // first upload is timed.
        flushFileSystem(event.eventFolderPath());
        settleMemory();
        std::unique_ptr<ServerThread> server = startServer(event);
        const SimRun run =
            runSim(simProgram, joinUrl(*server), devices, uploads / devices, meter, bytes, rate);
        stopServer(server);
        printSimProblems(run);
        const double p99 = latency(run.figures, "p99");
        p99s.push_back(p99);
        std::printf("  N = %5d: pre-fill %.0f ms, first CSV rebuild %.0f ms; upload latency ms "
                    "p50 %.1f, p95 %.1f, p99 %.1f, max %.1f; %.0f stored, %.0f with the CSV "
                    "pending; longest stall %.1f ms\n",
                    photosBefore, prefillMs, coldCsvMs, latency(run.figures, "p50"),
                    latency(run.figures, "p95"), p99, latency(run.figures, "max"),
                    number(run.figures, "stored"), number(run.figures, "csvPending"),
                    meter.longestStallMs());
        std::fflush(stdout);
        QDir(event.eventFolderPath()).removeRecursively();
    }
    // A p99 of 30 ms growing to 45 ms gives 1.50, a PASS. A missing first figure gives 0, which
    // the verdict treats as a MISS and not as a very good ratio.
    const double ratio = p99s[0] > 0 ? p99s[1] / p99s[0] : 0;
    std::printf("  p99 with 10,000 photos / p99 with 100: %.2f (target <= %.1f): %s; with 50,000 / "
                "100: %.2f\n",
                ratio, tailRatioTarget, verdict(ratio > 0 && ratio <= tailRatioTarget),
                p99s[0] > 0 ? p99s[2] / p99s[0] : 0);
    std::fflush(stdout);
    // A missed target does not make the process fail; the verdict is for the reader.
    return 0;
}

int runBench(QString& rootPath, int loadOnlyRuns, int tailUploads) {
    // The simulator is expected beside this program's own binary, whatever the current directory
    // is.
    const QString simProgram =
        QCoreApplication::applicationDirPath() + QStringLiteral("/glimmora-device-sim");
    if (!QFile::exists(simProgram)) {
        fail(QStringLiteral("%1 not found; build the glimmora-device-sim target").arg(simProgram));
    }
    // Deleted when this function is left, whether by return or by exception, and everything the
    // bench writes lies below it.
    QTemporaryDir rootDir;
    if (!rootDir.isValid()) {
        fail(QStringLiteral("no temporary folder"));
    }
    const QString root = rootDir.path();
    // Handed to main as soon as the folder exists, so that main can check after the clean-up
    // whether it is really gone.
    rootPath = root;
    // Nothing of the operator's own application files is touched.
    const QString appData = joinPath(root, QStringLiteral("appdata"));
    QDir().mkpath(appData);
    // Set before the first event or server is created, so that they already find the redirected
    // folder.
    qputenv("APPDATA", QFile::encodeName(appData));
    printMachine(root);
    if (loadOnlyRuns > 0) {
        return runLoadOnly(root, simProgram, loadOnlyRuns);
    }
    if (tailUploads > 0) {
        return runTailLatency(root, simProgram, tailUploads);
    }
    QElapsedTimer wall;
    wall.start();
    // Shared by the load and the latency runs; each runSim call overwrites its figures.
    StallMeter meter;

    // 1. Many devices uploading at once.
    std::printf("\n1. %d devices x %d photos of %.1f MB, glimmora-device-sim in its own process, "
                "server in this one on its own thread, 127.0.0.1\n",
                loadDevices, uploadsPerDevice, double(photoBytes) / 1e6);
    std::fflush(stdout);
    const EventModel event =
        makeEvent(joinPath(root, QStringLiteral("events")), QStringLiteral("Upload Bench"));
    // The direct writes below settle for the same time, which keeps the comparison fair.
    settleMemory();
    std::unique_ptr<ServerThread> server = startServer(event);
    const SimRun load = runSim(simProgram, joinUrl(*server), loadDevices, uploadsPerDevice, meter);
    // Stopped before the ceiling is measured, so that an idle server does not share the disk and
    // cores with the writers.
    stopServer(server);
    const double uploadSeconds = number(load.figures, "uploadSeconds");
    const double stored = number(load.figures, "stored");
    // 500 photos in 10 s are 50 photos per second, or 200 MB/s at 4 MB each.
    const double photosPerSecond = uploadSeconds > 0 ? stored / uploadSeconds : 0;
    const double photoMBps = photosPerSecond * double(photoBytes) / 1e6;
    std::printf("  %.0f of %d uploads stored in %.2f s (simulator ran %.1f s in all)\n", stored,
                photoCount, uploadSeconds, load.wallSeconds);
    std::printf("  photos per second: %.2f; MB/s: %.1f of photos (%.1f with the multipart "
                "framing, simulator's figure)\n",
                photosPerSecond, photoMBps, number(load.figures, "megabytesPerSecond"));
    std::printf("  latency ms: p50 %.1f, p95 %.1f, p99 %.1f, max %.1f\n",
                latency(load.figures, "p50"), latency(load.figures, "p95"),
                latency(load.figures, "p99"), latency(load.figures, "max"));
    std::printf("  answers with the guest CSV pending: %.0f\n", number(load.figures, "csvPending"));
    std::printf("  CPU over the run: this process (server) %.0f%%, simulator %.0f%% (of one core; "
                "%d cores); server %.2f core-ms per MB\n",
                load.serverCpuSeconds * 100.0 / load.wallSeconds,
                load.simCpuSeconds * 100.0 / load.wallSeconds, QThread::idealThreadCount(),
                load.serverCpuSeconds * 1000.0 / (stored * double(photoBytes) / 1e6));
    printStalls(meter);
    printSimProblems(load);
    // Kept aside, because the verdict is printed after section 2 and the meter is restarted in
    // section 3.
    const double loadStallMs = meter.longestStallMs();
    std::fflush(stdout);
    // The uploaded photos are not needed any more; their space is.
    QDir(event.eventFolderPath()).removeRecursively();
    // Writes the deletions back now, so they do not slow the first ceiling run.
    flushFileSystem(root);

    // 2. The ceiling: the same bytes straight to disk.
    std::printf("\n2. Ceiling: %d files of %.1f MB written and fsync'ed one by one, then the "
                "folder fsync'ed, on the same disk; each run starts %d s after the last files "
                "were deleted, in settled memory as the uploads did\n",
                photoCount, double(photoBytes) / 1e6, settleMs / 1000);
    std::fflush(stdout);
    // One buffer for all the files. The writers only read it, so the threads can share it without
    // a lock.
    const QByteArray photo = randomBytes(photoBytes, 42);
    const QString ceilingFolder = joinPath(root, QStringLiteral("ceiling"));
    const double totalMB = double(photoCount) * double(photoBytes) / 1e6;
    double bestMBps = 0;
    double oneWriterMBps = 0;
    // Captures the photo by reference, which holds because timedWrites joins its threads before it
    // returns.
    const FileWriter plainWrite = [&photo](const QString& folder, int index) {
        writeAndSync(QStringLiteral("%1/ceiling_%2.jpg").arg(folder).arg(index), photo);
    };
    // fsync waits on the disk, not the CPU: more writers than cores may overlap them.
    for (const int threads : {1, 2, 4, 8}) {
        // The counter spans the settling sleep as well, which uses next to no CPU.
        const CpuTimes before = cpuTimes();
        const double seconds = timedWrites(ceilingFolder, threads, photoCount, plainWrite);
        // Covers all threads of the process, so with several writers the percentage can pass 100.
        const double cpuSeconds = cpuTimes().self - before.self;
        const double mbps = totalMB / seconds;
        // The ceiling is the best of the four writer counts, whichever that is on this disk.
        bestMBps = std::max(bestMBps, mbps);
        // Remembers the first round for a second comparison; the later rounds leave it as it is.
        // Per file, 10 s with 4 threads over 500 files is printed as 10,000 * 4 / 500 = 80 ms, the
        // time one writer spent on it.
        oneWriterMBps = threads == 1 ? mbps : oneWriterMBps;
        // Copying into the page cache is CPU work: the CPU per MB shows what the uploads, which
        // also copy every byte through loopback TCP on the same cores, cannot avoid.
        std::printf("  %d thread%s: %.2f s, %.1f MB/s, %.1f files/s, %.1f ms per file; CPU %.0f%% "
                    "(%.2f core-ms per MB)\n",
                    threads, threads == 1 ? " " : "s", seconds, mbps, photoCount / seconds,
                    seconds * 1000.0 * threads / photoCount, cpuSeconds * 100.0 / seconds,
                    cpuSeconds * 1000.0 / totalMB);
        std::fflush(stdout);
    }
    // Not the ceiling: how far the pipeline's durability steps alone bring it down.
    const QByteArray record(320, 'r');
    const FileWriter commitWrite = [&photo, &record](const QString& folder, int index) {
        pipelineCommit(folder, index, photo, record);
    };
    std::printf("  for comparison, the pipeline's commit steps alone (photo and record each "
                "written and fsync'ed, two renames, folder fsync):\n");
    for (const int threads : {2, 8}) {
        // Uses the same folder name again, as timedWrites removes it after each run. The result is
        // printed and does not enter bestMBps.
        const double commitSeconds = timedWrites(ceilingFolder, threads, photoCount, commitWrite);
        std::printf("    %d threads: %.2f s, %.1f MB/s\n", threads, commitSeconds,
                    totalMB / commitSeconds);
    }
    // 140 MB/s uploaded against 200 MB/s written gives 70%, which just meets the target.
    const double percent = bestMBps > 0 ? photoMBps * 100.0 / bestMBps : 0;
    // The target is held against the best writer count, the strictest reading of the ceiling.
    std::printf("  upload throughput: %.1f MB/s = %.0f%% of the one-writer figure %.1f MB/s; "
                "%.0f%% of the ceiling %.1f MB/s (best writer count; target >= %.0f%%): %s\n",
                photoMBps, oneWriterMBps > 0 ? photoMBps * 100.0 / oneWriterMBps : 0, oneWriterMBps,
                percent, bestMBps, throughputTarget, verdict(percent >= throughputTarget));
    std::printf("  longest event-loop stall during the uploads: %.1f ms (target <= %.0f ms): %s\n",
                loadStallMs, stallTargetMs, verdict(loadStallMs <= stallTargetMs));
    std::fflush(stdout);

    // 3. Latency against the photos already in the event.
    std::printf("\n3. %d sequential uploads of %.1f MB from one device, into an event that "
                "already holds N photos\n",
                latencyUploads, double(photoBytes) / 1e6);
    std::fflush(stdout);
    // Filled in the order few, then many; the ratio and the CSV pieces below pick the entries by
    // index.
    std::vector<LatencyRun> runs;
    for (const int photosBefore : {fewPhotos, manyPhotos}) {
        const LatencyRun r = latencyRun(root, simProgram, photosBefore, meter);
        std::printf("  N = %5d: pre-fill %.0f ms; guest CSV rebuild cold %.1f ms, warm %.1f ms; "
                    "upload latency ms p50 %.1f, p95 %.1f, max %.1f; %.0f stored, %.0f with "
                    "the CSV pending; longest stall %.1f ms\n",
                    r.photosBefore, r.prefillMs, r.coldCsvMs, r.warmCsvMs, r.p50, r.p95, r.max,
                    r.stored, r.csvPending, r.longestStallMs);
        std::fflush(stdout);
        runs.push_back(r);
    }
    // 20 ms with few photos and 28 ms with many give 1.40, within the target. A first figure of 0
    // leaves the ratio at 0, which counts as a MISS.
    const double ratio = runs[0].p50 > 0 ? runs[1].p50 / runs[0].p50 : 0;
    std::printf("  p50 with %d photos / p50 with %d photos: %.2f (target <= %.1f): %s\n",
                manyPhotos, fewPhotos, ratio, latencyRatioTarget,
                verdict(ratio > 0 && ratio <= latencyRatioTarget));
    std::fflush(stdout);

    // Uses the same 4 MB photo as the ceiling, so the two sets of write times can be compared.
    benchPieces(root, photo);
    // Works on the event with many photos, which latencyRun leaves on disk for this.
    benchCsvPieces(runs[1].eventFolder);

    std::printf("\nfinished in %.1f s; load average: %s\n", double(wall.elapsed()) / 1000.0,
                loadAverage().constData());
    std::fflush(stdout);
    // Reached whatever the verdicts say: only failures to measure change the exit code.
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // Installed before the server exists, so its request lines are filtered from the first one on.
    qInstallMessageHandler(quietMessages);
    const QStringList arguments = app.arguments();
    int loadOnlyRuns = 0;
    int tailUploads = 0;
    // The number of runs is required in this mode. Text that is not a number converts to 0 and
    // ends in the usage message below.
    if (arguments.size() == 3 && arguments[1] == QStringLiteral("--load-only")) {
        loadOnlyRuns = arguments[2].toInt();
    }
    if (arguments.size() >= 2 && arguments[1] == QStringLiteral("--tail-latency")) {
        // Without a number, 400 uploads are made for each event size.
        tailUploads = arguments.size() == 3 ? arguments[2].toInt() : 400;
    }
    // Catches unknown options, missing or unreadable numbers and negative ones in one place. No
    // arguments at all means the full bench.
    if (arguments.size() > 1 && loadOnlyRuns <= 0 && tailUploads <= 0) {
        std::fprintf(stderr,
                     "usage: bench_uploads [--load-only RUNS | --tail-latency [UPLOADS]]\n");
        return 2;
    }
    // Outlives runBench, whose temporary folder is already deleted when this is looked at again.
    QString root;
    // Stays 1 if a failure is caught, since the assignment below then does not happen.
    int result = 1;
    try {
        result = runBench(root, loadOnlyRuns, tailUploads);
    } catch (const BenchFailure& failure) {
        // Pushes out the figures printed so far, so that the failure appears after them when both
        // streams go to one place.
        std::fflush(stdout);
        std::fprintf(stderr, "bench_uploads: %s\n", qPrintable(failure.message));
    }
    // Empty when the run failed before the folder was made, and then there is nothing to report.
    if (!root.isEmpty()) {
        std::printf("temporary folder %s\n", QFileInfo::exists(root) ? "NOT removed" : "removed");
    }
    return result;
}
