// Throughput and latency of the local event server's small endpoints, measured against
// glimmora-host in its own process, and the time a refresh takes to reach and close many
// connected devices, measured in this process. All traffic stays on 127.0.0.1.
// Usage: bench_local_event_server [seconds-per-row]   (default 4)

#include "base/app_error.h"
#include "bench_support.h"
#include "event/event_ai_settings.h"
#include "event/event_files.h"
#include "server/local_event_server.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace glimmora;
using namespace glimmora::bench;

namespace {

constexpr int loadConnections = 64;
// Requests are sent and answered normally during these first milliseconds, but answered() and
// count() discard the results, so connection setup does not weigh on the figures.
constexpr int warmUpMs = 500;
// The longest one request may stay unanswered before its watchdog gives the connection up.
// LoadRun::run() derives its drain wait from this value, so the two change together.
constexpr int answerLimitMs = 5000;
constexpr int deviceCount = 200;
// An odd number gives benchRefresh() a true middle value: with 3 sorted totals the median is the
// one at index 1.
constexpr int refreshRounds = 3;
// The pause refresh() takes on purpose before it closes the device sockets.
constexpr double refreshPauseMs = 150.0;

// 200 device sockets on both ends plus the load connections need more than some default limits.
long raiseOpenFileLimit() {
#ifdef Q_OS_UNIX
    // Lifts the soft limit to the hard limit, which needs no extra rights. The glimmora-host
    // process started later inherits the raised limit, so this serves both ends of the load
    // connections.
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
        // Read back rather than assumed, because setrlimit() may refuse; the returned number is
        // then the limit really in force.
        getrlimit(RLIMIT_NOFILE, &limit);
        return long(limit.rlim_cur);
    }
#endif
    // Reached when the platform has no such limit to ask for, or when asking failed; main() prints
    // it as -1 and the bench goes on.
    return -1;
}

// The server logs one line per request; at these rates that would drown the figures.
long long droppedDebugLines = 0;
// Debug lines are counted, and runBench() prints the total at the end; everything above debug
// level still reaches stderr, so warnings are not lost. This handler covers this process, not the
// separate host.
void quietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtDebugMsg) {
        ++droppedDebugLines;
        return;
    }
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

// Turns two readings of consumed CPU seconds into a share of wall time, where 100% is one fully
// used core and several busy threads can exceed it. For example 2.0 s before, 3.5 s after and 3 s
// of wall time give 50%. A missing reading or a wall time of zero gives "n/a" instead of a made-up
// number.
QString percentOrNa(std::optional<double> before, std::optional<double> after, double seconds) {
    if (!before || !after || seconds <= 0) {
        return QStringLiteral("n/a");
    }
    return QString::number((*after - *before) * 100.0 / seconds, 'f', 0) + u'%';
}

QString mibOrNa(std::optional<double> value) {
    return value ? QString::number(*value, 'f', 1) : QStringLiteral("n/a");
}

// Expects ascending nanoseconds and picks an existing sample without interpolating. With 200
// samples and fraction 0.5 the index is 100, the 101st value. Callers must sort first; an empty
// list gives 0.
double percentileMs(const std::vector<qint64>& sortedNs, double fraction) {
    if (sortedNs.empty()) {
        return 0;
    }
    // The cap keeps the index inside the list even for a fraction of 1.0, where the product equals
    // the size.
    const auto index = std::min(sortedNs.size() - 1, size_t(fraction * double(sortedNs.size())));
    return double(sortedNs[index]) / 1e6;
}

// Runs one of the server's tasks to its end; a failure or a hang ends the bench.
QString finish(QCoro::Task<QString>& task, const char* what, int limitMs = 20000) {
    // The continuations write to these locals by reference and quit the local loop, so the
    // function stays here until one of them has run or the limit has passed.
    bool done = false;
    QString value;
    QString error;
    QEventLoop loop;
    // The returned task is kept in a variable so that the continuation stays owned for as long as
    // the loop runs.
    auto chained = task.then(
        [&](QString result) {
            value = std::move(result);
            done = true;
            loop.quit();
        },
        [&](const std::exception& e) {
            error = errorText(e);
            done = true;
            loop.quit();
        });
    // A task that has already completed runs its continuation inside then(), before the loop
    // starts. A quit() at that point has no effect on a later exec(), so without this check the
    // call would sit out the whole limit.
    if (!done) {
        // The loop is the timer's context object, so a timer still pending when the function
        // returns is dropped together with the loop.
        QTimer::singleShot(limitMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    if (!done) {
        fail(QStringLiteral("%1 did not finish within %2 ms").arg(what).arg(limitMs));
    }
    if (!error.isEmpty()) {
        fail(QStringLiteral("%1 failed: %2").arg(what, error));
    }
    return value;
}

// ---------------------------------------------------------------------------------------------
// HTTP load: keep-alive connections, one request in flight on each.

enum class Phase { WarmUp, Measure, Drain };

// Results of the measured window alone: LoadRun::answered() and LoadRun::count() are the ways in,
// and both ignore events from the warm-up and the drain.
struct LoadFigures {
    // Includes answers with a status other than 200 or an unexpected body, so the printed request
    // rate covers those too.
    qint64 answers = 0;
    std::vector<qint64> latenciesNs;
    // Keyed by status code, so loadRow() prints the codes in ascending order.
    QMap<int, qint64> otherStatuses;
    qint64 unexpectedBodies = 0;
    qint64 socketErrors = 0;
    qint64 timeouts = 0;
    qint64 malformed = 0;
    // Connections the server ended, either announced by a "Connection: close" header or seen as a
    // disconnect while an answer was owed. loadRow() reports them but does not add them to the
    // errors.
    qint64 serverCloses = 0;
    qint64 reconnects = 0;
};

// The two classes refer to each other: LoadRun owns the connections, and each connection reads the
// request, phase and clock from its run. That is why the LoadConnection bodies stand after
// LoadRun.
class LoadRun;

// One socket that cycles through connect, send, read, send again. The cycle is driven by socket
// signals and ends when sendNext() finds the run draining, or is restarted by lost() when the
// connection breaks.
class LoadConnection {
public:
    explicit LoadConnection(LoadRun& run);
    void open();
    bool idle() const { return m_idle; }
    void close() { m_socket.abort(); }

private:
    void sendNext();
    void readAnswers();
    bool takeAnswer();
    void lost(bool error);

    // Held by reference, so the run must outlive its connections; LoadRun owns them and clears
    // them before run() returns.
    LoadRun& m_run;
    QTcpSocket m_socket;
    QTimer m_watchdog;
    QByteArray m_buffer;
    qint64 m_sentAtNs = 0;
    // True from the moment a request is written until its answer is complete or given up. It
    // decides whether a closed connection counts against the server and stops readAnswers() from
    // parsing bytes nobody asked for.
    bool m_awaiting = false;
    // Set once the run is draining and this connection has nothing more to wait for;
    // LoadRun::run() waits for it on every connection before it closes them.
    bool m_idle = false;
    // True from the first sign of a lost connection until the delayed restart has aborted the
    // socket. Further signals about the same loss are ignored meanwhile.
    bool m_reopening = false;
    bool m_closeAfterAnswer = false;
};

// An object serves one run(): the phase moves from WarmUp to Measure to Drain and is never set
// back, and the figures are not cleared.
class LoadRun {
public:
    LoadRun(quint16 port, QByteArray request, QByteArray expectedBody, int connections)
        : m_port(port), m_request(std::move(request)), m_expectedBody(std::move(expectedBody)),
          m_connectionCount(connections) {
        // Reserves about 16 MB up front, so that growing the list does not copy it in the middle
        // of the measured window unless more than two million answers arrive.
        m_figures.latenciesNs.reserve(2'000'000);
    }

    // Warm-up, then the measured window, then waits for the answers still owed.
    void run(int measureMs) {
        // Started before any connection opens, since send times, latencies and the window itself
        // are all read from this one clock.
        m_clock.start();
        for (int i = 0; i < m_connectionCount; ++i) {
            m_connections.push_back(std::make_unique<LoadConnection>(*this));
        }
        for (auto& connection : m_connections) {
            connection->open();
        }
        QEventLoop loop;
        QTimer::singleShot(warmUpMs, &loop, [&] {
            m_phase = Phase::Measure;
            m_measureStartNs = m_clock.nsecsElapsed();
            // Started from inside the warm-up timer, so the measured window begins when the phase
            // really changed and not at a planned moment.
            QTimer::singleShot(measureMs, &loop, &QEventLoop::quit);
        });
        loop.exec();
        m_phase = Phase::Drain;
        // The real length of the window is taken instead of measureMs, because a busy event loop
        // fires the timer late and the request rate divides by this value.
        m_measuredNs = m_clock.nsecsElapsed() - m_measureStartNs;
        // From here sendNext() marks a connection idle instead of sending. The wait is 6000 ms
        // against a watchdog of 5000 ms, so even a request sent just before the drain has been
        // answered or given up by then.
        waitUntil(
            [&] {
                return std::all_of(m_connections.begin(), m_connections.end(),
                                   [](const auto& c) { return c->idle(); });
            },
            answerLimitMs + 1000);
        // Aborting can emit disconnected and so schedule a restart through lost(). That timer has
        // the socket as its context, so clearing the list right after destroys the socket and
        // drops the timer with it.
        for (auto& connection : m_connections) {
            connection->close();
        }
        m_connections.clear();
    }

    quint16 port() const { return m_port; }
    const QByteArray& request() const { return m_request; }
    bool sending() const { return m_phase != Phase::Drain; }
    qint64 nowNs() const { return m_clock.nsecsElapsed(); }
    bool measuring() const { return m_phase == Phase::Measure; }
    double measuredSeconds() const { return double(m_measuredNs) / 1e9; }
    LoadFigures& figures() { return m_figures; }

    // An answer belongs to the phase in which it completes: one requested in the warm-up and
    // finished in the window counts with its full latency. The body is searched for the expected
    // text, not compared whole, and just for status 200.
    void answered(int status, qint64 latencyNs, const QByteArray& body) {
        if (!measuring()) {
            return;
        }
        ++m_figures.answers;
        m_figures.latenciesNs.push_back(latencyNs);
        if (status != 200) {
            ++m_figures.otherStatuses[status];
        } else if (!body.contains(m_expectedBody)) {
            ++m_figures.unexpectedBodies;
        }
    }
    // Takes a pointer to the member to raise, for example &LoadFigures::timeouts, so that the
    // phase check stands in one place for all the event counters.
    void count(qint64 LoadFigures::*counter) {
        if (measuring()) {
            ++(m_figures.*counter);
        }
    }

private:
    quint16 m_port;
    QByteArray m_request;
    QByteArray m_expectedBody;
    int m_connectionCount;
    std::vector<std::unique_ptr<LoadConnection>> m_connections;
    QElapsedTimer m_clock;
    Phase m_phase = Phase::WarmUp;
    qint64 m_measureStartNs = 0;
    qint64 m_measuredNs = 0;
    LoadFigures m_figures;
};

// The signals are connected once and stay connected across reconnects, because open() reuses the
// same socket object. The socket is the context of each connection, so no handler runs after it is
// gone.
LoadConnection::LoadConnection(LoadRun& run) : m_run(run) {
    m_socket.setProxy(QNetworkProxy::NoProxy);
    m_watchdog.setSingleShot(true);
    QObject::connect(&m_socket, &QTcpSocket::connected, &m_socket, [this] {
        // Small requests must not wait for Nagle.
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        sendNext();
    });
    QObject::connect(&m_socket, &QTcpSocket::readyRead, &m_socket, [this] { readAnswers(); });
    QObject::connect(&m_socket, &QTcpSocket::errorOccurred, &m_socket,
                     [this](QAbstractSocket::SocketError error) {
                         // An idle keep-alive connection may be closed by the server.
                         lost(m_awaiting || error != QAbstractSocket::RemoteHostClosedError);
                     });
    // A remote close raises errorOccurred first and disconnected after it. The first call has then
    // set m_reopening, so this second one is ignored and the loss is counted once.
    QObject::connect(&m_socket, &QTcpSocket::disconnected, &m_socket, [this] { lost(false); });
    QObject::connect(&m_watchdog, &QTimer::timeout, &m_socket, [this] {
        m_run.count(&LoadFigures::timeouts);
        // Cleared before lost(), which would otherwise count the same event a second time as a
        // close by the server.
        m_awaiting = false;
        lost(false);
    });
}

// Serves both the first connect and each restart, so it resets what an earlier connection left
// behind. Bytes of a half-read answer must go, or they would be parsed as the start of the next
// one.
void LoadConnection::open() {
    m_idle = false;
    m_awaiting = false;
    m_closeAfterAnswer = false;
    m_buffer.clear();
    m_socket.connectToHost(loopback, m_run.port());
}

// Called on connect and after each complete answer, which keeps one request in flight per
// connection. This is also where a connection notices the drain and comes to rest.
void LoadConnection::sendNext() {
    if (!m_run.sending()) {
        m_idle = true;
        return;
    }
    m_awaiting = true;
    m_sentAtNs = m_run.nowNs();
    m_socket.write(m_run.request());
    // Starting it again replaces the previous deadline, so each request gets its own full limit.
    // It is stopped when the whole answer is in, so an answer that stalls halfway also runs into
    // it.
    m_watchdog.start(answerLimitMs);
}

// Data may arrive in pieces of any size, so it is collected and takeAnswer() is tried on what is
// there. The check of m_awaiting also ends the loop after a malformed answer, for which
// takeAnswer() clears it.
void LoadConnection::readAnswers() {
    m_buffer += m_socket.readAll();
    while (m_awaiting && takeAnswer()) {
        if (m_closeAfterAnswer) {
            // Counted here because takeAnswer() has already cleared m_awaiting, so lost() will not
            // count this close itself.
            m_run.count(&LoadFigures::serverCloses);
            lost(false);
            return;
        }
        sendNext();
    }
}

// One whole answer off the front of the buffer, if it has arrived.
bool LoadConnection::takeAnswer() {
    const qsizetype headEnd = m_buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        // Without a bound, a peer that never ends its header would let the buffer grow until the
        // watchdog fires.
        if (m_buffer.size() > 64 * 1024) {
            m_run.count(&LoadFigures::malformed);
            m_awaiting = false;
            lost(false);
        }
        return false;
    }
    // Splitting at the line feed leaves a carriage return at the end of each line; the trimming
    // below removes it.
    const QList<QByteArray> lines = m_buffer.left(headEnd).split('\n');
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    // A status line without a readable number gives 0, which the check below treats as malformed.
    const int status = statusLine.size() >= 2 ? statusLine[1].toInt() : 0;
    qint64 length = -1;
    // The header is parsed again on each call until the body is complete, so the flag starts fresh
    // each time.
    m_closeAfterAnswer = false;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon < 0) {
            continue;
        }
        const QByteArray name = lines[i].left(colon).trimmed().toLower();
        const QByteArray value = lines[i].mid(colon + 1).trimmed().toLower();
        if (name == "content-length") {
            length = value.toLongLong();
        } else if (name == "connection" && value.contains("close")) {
            m_closeAfterAnswer = true;
        }
    }
    // The length stays at -1 when there is no Content-Length header, so an answer framed in
    // another way, such as chunked, is reported as malformed instead of being read to a guessed
    // end.
    if (status == 0 || length < 0) {
        m_run.count(&LoadFigures::malformed);
        m_awaiting = false;
        lost(false);
        return false;
    }
    // The 4 is the blank line after the header. A header of "HTTP/1.1 200 OK" and "Content-Length:
    // 23" puts headEnd at 35, so the body starts at byte 39 and the answer is complete at 62
    // bytes.
    const qsizetype total = headEnd + 4 + length;
    if (m_buffer.size() < total) {
        return false;
    }
    m_watchdog.stop();
    m_awaiting = false;
    // Latency runs from just before the write until the last body byte has been read, so it
    // includes the time this process took to get round to the socket.
    m_run.answered(status, m_run.nowNs() - m_sentAtNs, m_buffer.mid(headEnd + 4, length));
    // Removes this answer alone; bytes behind it stay in the buffer for the next call.
    m_buffer.remove(0, total);
    return true;
}

// The connection ended or must end; a new one replaces it while the run still sends.
void LoadConnection::lost(bool error) {
    if (m_reopening) {
        return;
    }
    m_reopening = true;
    m_watchdog.stop();
    if (error) {
        m_run.count(&LoadFigures::socketErrors);
    } else if (m_awaiting) {
        m_run.count(&LoadFigures::serverCloses);
    }
    m_awaiting = false;
    // Not from inside the socket's own signal.
    QTimer::singleShot(m_run.sending() ? 10 : 0, &m_socket, [this] {
        // Must come before m_reopening is cleared: abort() can emit disconnected, and the flag
        // still being set is what keeps that from starting a second restart.
        m_socket.abort();
        m_reopening = false;
        if (m_run.sending()) {
            m_run.count(&LoadFigures::reconnects);
            open();
        } else {
            m_idle = true;
        }
    });
}

// ---------------------------------------------------------------------------------------------
// Part 1: glimmora-host in its own process.

struct RunningHost {
    // Owns the child process. Destroying a QProcess kills a child that is still running, so the
    // host does not outlive a bench that ends early.
    std::unique_ptr<QProcess> process;
    QUrl joinLink;
};

// Starts the host on a free port and reads its join link; retries when the port was taken
// between the probe and the host's own bind.
RunningHost startHost(const QString& program, const QString& folder, const QString& appData) {
    QString lastError;
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Gives the child the temporary application folder in place of the operator's own, with
        // the rest of the environment unchanged.
        environment.insert(QStringLiteral("APPDATA"), appData);
        process->setProcessEnvironment(environment);
        // One log line per request: read by nobody, and never allowed to fill a pipe.
        process->setStandardErrorFile(QProcess::nullDevice());
        process->start(program,
                       {folder, QStringLiteral("--port"), QString::number(freeLoopbackPort())});
        // A program that cannot be started ends the bench at once, because another port would not
        // help; the retry is for a host that starts and then gives no link.
        if (!process->waitForStarted(10000)) {
            fail(QStringLiteral("cannot start %1: %2").arg(program, process->errorString()));
        }
        QElapsedTimer clock;
        clock.start();
        // Waits in slices of 200 ms so that an exit of the host is noticed soon; otherwise a taken
        // port would cost the full 10 seconds per attempt.
        while (!process->canReadLine() && process->state() == QProcess::Running &&
               clock.elapsed() < 10000) {
            process->waitForReadyRead(200);
        }
        // Tested apart from the process state, since a line may have arrived just as the loop
        // ended.
        if (process->canReadLine()) {
            const QUrl link(QString::fromUtf8(process->readLine()).trimmed());
            // The first line has to be the link itself. benchHttp() takes the port and the query
            // from it, so anything else ends the bench here rather than showing up later as failed
            // requests.
            if (!link.isValid() || link.path() != u"/join" || link.port() <= 0) {
                fail(
                    QStringLiteral("unexpected first line from the host: %1").arg(link.toString()));
            }
            return {std::move(process), link};
        }
        lastError = QStringLiteral("exit code %1").arg(process->exitCode());
        process->kill();
        process->waitForFinished(5000);
    }
    fail(QStringLiteral("the host did not print its join link (%1)").arg(lastError));
}

void printLoadHeader() {
    std::printf("  %-12s %5s %9s %9s %8s %8s %8s %8s %8s %8s %8s %6s %6s %8s\n", "endpoint",
                "conns", "answers", "req/s", "p50 ms", "p99 ms", "max ms", "non-200", "bad-body",
                "sock-err", "timeouts", "host", "bench", "host RSS");
    std::printf("  %-12s %5s %9s %9s %8s %8s %8s %8s %8s %8s %8s %6s %6s %8s\n", "", "", "", "", "",
                "", "", "", "", "", "", "cpu", "cpu", "MiB");
}

// Shared by the rows of part 1, so one bad row is enough to make the exit code 1 while the later
// rows still run.
struct LoadTotals {
    qint64 errors = 0;
};

void loadRow(const char* label, quint16 port, const QByteArray& target,
             const QByteArray& expectedBody, int connections, int measureMs, const QString& hostPid,
             LoadTotals& totals) {
    // The whole request is built once and the same bytes are sent each time. HTTP/1.1 keeps the
    // connection open by default, so no Connection header is needed.
    const QByteArray request = "GET " + target +
                               " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                               "\r\nUser-Agent: glimmora-bench\r\n\r\n";
    LoadRun run(port, request, expectedBody, connections);
    const auto hostCpuBefore = cpuSeconds(hostPid);
    const auto selfCpuBefore = cpuSeconds(QStringLiteral("self"));
    QElapsedTimer wall;
    wall.start();
    run.run(measureMs);
    // CPU over the whole row (warm-up and drain included), against the same wall time.
    const double wallSeconds = double(wall.nsecsElapsed()) / 1e9;
    const QString hostCpu = percentOrNa(hostCpuBefore, cpuSeconds(hostPid), wallSeconds);
    const QString selfCpu =
        percentOrNa(selfCpuBefore, cpuSeconds(QStringLiteral("self")), wallSeconds);

    LoadFigures& f = run.figures();
    // Sorted in place once; both percentiles and the maximum, which is the last element, rely on
    // this order.
    std::sort(f.latenciesNs.begin(), f.latenciesNs.end());
    qint64 non200 = 0;
    for (qint64 count : f.otherStatuses) {
        non200 += count;
    }
    const double seconds = run.measuredSeconds();
    std::printf("  %-12s %5d %9lld %9.0f %8.2f %8.2f %8.2f %8lld %8lld %8lld %8lld %6s %6s %8s\n",
                label, connections, static_cast<long long>(f.answers), double(f.answers) / seconds,
                percentileMs(f.latenciesNs, 0.50), percentileMs(f.latenciesNs, 0.99),
                f.latenciesNs.empty() ? 0.0 : double(f.latenciesNs.back()) / 1e6,
                static_cast<long long>(non200), static_cast<long long>(f.unexpectedBodies),
                static_cast<long long>(f.socketErrors), static_cast<long long>(f.timeouts),
                qPrintable(hostCpu), qPrintable(selfCpu),
                qPrintable(mibOrNa(processMemoryMiB(hostPid, "VmRSS"))));
    for (auto it = f.otherStatuses.cbegin(); it != f.otherStatuses.cend(); ++it) {
        std::printf("  %-12s   status %d: %lld answers\n", "", it.key(),
                    static_cast<long long>(it.value()));
    }
    if (f.malformed + f.serverCloses + f.reconnects > 0) {
        std::printf("  %-12s   malformed %lld, closed by the server %lld, reconnects %lld\n", "",
                    static_cast<long long>(f.malformed), static_cast<long long>(f.serverCloses),
                    static_cast<long long>(f.reconnects));
    }
    std::fflush(stdout);
    totals.errors += non200 + f.unexpectedBodies + f.socketErrors + f.timeouts + f.malformed;
    // A row without a single answer would otherwise look clean if nothing was counted in the
    // window, so it adds an error of its own.
    if (f.answers == 0) {
        ++totals.errors;
    }
}

// wrk's own figures, when it is installed; the same 64 connections, one thread.
void wrkRows(const QString& wrk, quint16 port, const QByteArray& joinTarget, int seconds) {
    const QList<std::pair<const char*, QByteArray>> targets = {{"GET /health", "/health"},
                                                               {"GET /join", joinTarget}};
    for (const auto& [label, target] : targets) {
        QProcess process;
        // Merges stderr into the output, so that messages from wrk are printed along with its
        // figures.
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(
            wrk, {QStringLiteral("-t1"), QStringLiteral("-c%1").arg(loadConnections),
                  QStringLiteral("-d%1s").arg(seconds), QStringLiteral("--latency"),
                  QStringLiteral("http://127.0.0.1:%1").arg(port) + QString::fromLatin1(target)});
        // Allows 15 seconds beyond the requested duration, for example 19 s for a 4 s run. A run
        // that takes longer is reported and skipped, and does not count as an error.
        if (!process.waitForFinished((seconds + 15) * 1000)) {
            process.kill();
            process.waitForFinished(5000);
            std::printf("  wrk %s: did not finish\n", label);
            continue;
        }
        std::printf("  wrk %s:\n", label);
        for (const QByteArray& line : process.readAll().split('\n')) {
            // The command line wrk echoes carries the session token.
            if (!line.trimmed().isEmpty() && !line.contains("token=")) {
                std::printf("    %s\n", line.constData());
            }
        }
    }
    std::fflush(stdout);
}

qint64 benchHttp(const QString& folder, const QString& appData, int seconds) {
    // Expects the host next to the bench executable, so both come from the same build folder.
    const QString program =
        QCoreApplication::applicationDirPath() + QStringLiteral("/glimmora-host");
    if (!QFile::exists(program)) {
        fail(QStringLiteral("%1 not found; build the glimmora-host target").arg(program));
    }
    RunningHost host = startHost(program, folder, appData);
    // The link names the LAN address; only its port and query are used, on loopback.
    const quint16 port = quint16(host.joinLink.port());
    // Kept fully encoded, because it is pasted into the request line as it is, where a space or a
    // raw special character would break the request.
    const QByteArray joinTarget = "/join?" + host.joinLink.query(QUrl::FullyEncoded).toLatin1();
    const QString hostPid = QString::number(host.process->processId());

    std::printf("\nPart 1: HTTP against glimmora-host in its own process (pid %s), "
                "127.0.0.1:%u\n",
                qPrintable(hostPid), unsigned(port));
    std::printf("  join link printed for host %s; requests go to 127.0.0.1 with its query\n",
                qPrintable(host.joinLink.host()));
    std::printf("  HTTP/1.1 keep-alive, one request in flight per connection, %d ms warm-up, "
                "%d s measured per row\n",
                warmUpMs, seconds);
    std::printf("  host RSS at start: %s MiB\n",
                qPrintable(mibOrNa(processMemoryMiB(hostPid, "VmRSS"))));
    printLoadHeader();
    LoadTotals totals;
    // Single-connection rows run half as long but at least one second: 4 gives 2000 ms, while 1
    // gives 1000 ms and not 500.
    const int shortMs = std::max(1000, seconds * 500);
    loadRow("GET /health", port, "/health", "QUORVEL_EVENT_SERVER_OK", 1, shortMs, hostPid, totals);
    loadRow("GET /health", port, "/health", "QUORVEL_EVENT_SERVER_OK", loadConnections,
            seconds * 1000, hostPid, totals);
    loadRow("GET /join", port, joinTarget, R"("status":"active")", 1, shortMs, hostPid, totals);
    // Each /join request must come back with the active status in its body, so a host that answers
    // 200 for an inactive event is counted as bad-body.
    loadRow("GET /join", port, joinTarget, R"("status":"active")", loadConnections, seconds * 1000,
            hostPid, totals);

    const QString wrk = QStandardPaths::findExecutable(QStringLiteral("wrk"));
    if (!wrk.isEmpty()) {
        wrkRows(wrk, port, joinTarget, seconds);
    } else {
        std::printf("  (wrk is not on PATH: no wrk figures)\n");
    }

    QElapsedTimer stopClock;
    stopClock.start();
    // The host's own stop request: Windows has no SIGTERM for a console program.
    host.process->write("stop\n");
    if (!host.process->waitForFinished(15000)) {
        host.process->kill();
        host.process->waitForFinished(5000);
        std::printf("  host did not stop on SIGTERM within 15 s: killed\n");
        ++totals.errors;
    } else {
        std::printf("  host stopped on SIGTERM in %lld ms, exit code %d (%s)\n",
                    static_cast<long long>(stopClock.elapsed()), host.process->exitCode(),
                    host.process->exitStatus() == QProcess::NormalExit ? "normal" : "crashed");
        if (host.process->exitStatus() != QProcess::NormalExit || host.process->exitCode() != 0) {
            ++totals.errors;
        }
    }
    std::fflush(stdout);
    return totals.errors;
}

// ---------------------------------------------------------------------------------------------
// Part 2: refresh with many connected devices, in this process.

struct Device {
    // The id that /join handed out; the device socket presents it again in its query.
    QString deviceId;
    std::unique_ptr<QWebSocket> socket;
    bool connected = false;
    bool refreshed = false;
    bool closed = false;
    // Counts each text message that is neither the first "connected" nor the refresh notice during
    // a refresh. benchRefresh() adds these to the errors.
    int messagesAfterConnected = 0;
    // Measured on the clock of the connect phase, while the two times below use the refresh clock,
    // so they cannot be compared with each other. All three stay at -1 until the event happens.
    qint64 connectedAtNs = -1;
    qint64 refreshedAtNs = -1;
    qint64 closedAtNs = -1;
};

// Sends the requests together and collects the ids in the order the answers finish.
// QNetworkAccessManager runs just a few requests per host at a time, so the measured join time
// includes waiting in its queue.
QList<QString> joinDevices(QNetworkAccessManager& network, quint16 port, const QString& query,
                           int count) {
    QList<QString> deviceIds;
    int pending = count;
    QEventLoop loop;
    for (int i = 0; i < count; ++i) {
        QNetworkRequest request(
            QUrl(QStringLiteral("http://127.0.0.1:%1/join?%2").arg(port).arg(query)));
        QNetworkReply* reply = network.get(request);
        // The local loop is the context object, so a reply that finishes after the 20 second limit
        // no longer reaches this lambda and its references to locals.
        QObject::connect(reply, &QNetworkReply::finished, &loop, [&, reply] {
            const QJsonObject body = QJsonDocument::fromJson(reply->readAll()).object();
            const QString deviceId = body.value(QStringLiteral("deviceId")).toString();
            if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 &&
                !deviceId.isEmpty()) {
                deviceIds.append(deviceId);
            }
            reply->deleteLater();
            // Failed replies count down as well, so the loop ends when the last one is in; the
            // size check afterwards finds the failures.
            if (--pending == 0) {
                loop.quit();
            }
        });
    }
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    loop.exec();
    if (deviceIds.size() != count) {
        fail(QStringLiteral("only %1 of %2 devices joined").arg(deviceIds.size()).arg(count));
    }
    return deviceIds;
}

struct RefreshRound {
    double joinMs = 0;
    double connectMs = 0;
    double connectP50Ms = 0;
    // Sockets that took half a second or more to connect.
    int slowConnects = 0;
    double firstMessageMs = 0;
    double lastMessageMs = 0;
    double lastCloseMs = 0;
    double refreshReturnedMs = 0;
    double firstCloseMs = 0;
    double closeP50Ms = 0;
    int missingMessages = 0;
    int wrongCloses = 0;
    int extraMessages = 0;
};

// One complete round: join, connect, refresh, and wait for the closes. It builds new devices each
// time and destroys them on return, while the server and its state carry over to the next round.
RefreshRound refreshRound(LocalEventServer& server, QNetworkAccessManager& network) {
    RefreshRound round;
    const quint16 port = quint16(server.port());
    // Link and token are read anew in each round, so a round works with what the server holds
    // after the previous refresh.
    const QString query = QUrl(server.joinUrlFor(loopback)).query(QUrl::FullyEncoded);
    const QString token = *server.session().token();

    QElapsedTimer clock;
    clock.start();
    const QList<QString> deviceIds = joinDevices(network, port, query, deviceCount);
    round.joinMs = double(clock.nsecsElapsed()) / 1e6;

    // Before the devices: their sockets' signals read these until the sockets are gone.
    QElapsedTimer refreshClock;
    bool refreshing = false;
    std::vector<std::unique_ptr<Device>> devices;
    clock.restart();
    for (const QString& deviceId : deviceIds) {
        auto device = std::make_unique<Device>();
        // The handlers keep this raw pointer. It stays valid because the device lives on the heap,
        // and the vector moves just the owning pointers when it grows.
        Device* d = device.get();
        d->deviceId = deviceId;
        d->socket = std::make_unique<QWebSocket>();
        d->socket->setProxy(QNetworkProxy::NoProxy);
        // The handlers are attached before open(), so that no early message or close can be
        // missed.
        QObject::connect(d->socket.get(), &QWebSocket::textMessageReceived, d->socket.get(),
                         [d, &clock, &refreshClock, &refreshing](const QString& text) {
                             const QJsonObject message =
                                 QJsonDocument::fromJson(text.toUtf8()).object();
                             const QString type = message.value(QStringLiteral("type")).toString();
                             if (!d->connected && type == u"connected") {
                                 d->connected = true;
                                 d->connectedAtNs = clock.nsecsElapsed();
                             } else if (refreshing && type == u"event_state" &&
                                        message.value(QStringLiteral("status")).toString() ==
                                            u"session_refreshed") {
                                 d->refreshed = true;
                                 d->refreshedAtNs = refreshClock.nsecsElapsed();
                             } else {
                                 ++d->messagesAfterConnected;
                             }
                         });
        QObject::connect(d->socket.get(), &QWebSocket::disconnected, d->socket.get(),
                         [d, &refreshClock] {
                             d->closed = true;
                             d->closedAtNs = refreshClock.nsecsElapsed();
                         });
        QUrl url(QStringLiteral("ws://127.0.0.1:%1/device").arg(port));
        QUrlQuery socketQuery;
        socketQuery.addQueryItem(QStringLiteral("token"), token);
        socketQuery.addQueryItem(QStringLiteral("deviceId"), deviceId);
        url.setQuery(socketQuery);
        d->socket->open(url);
        devices.push_back(std::move(device));
    }
    const bool allConnected = waitUntil(
        [&] {
            return std::all_of(devices.begin(), devices.end(),
                               [](const auto& d) { return d->connected; });
        },
        30000);
    round.connectMs = double(clock.nsecsElapsed()) / 1e6;
    std::vector<qint64> connects;
    for (const auto& d : devices) {
        connects.push_back(d->connectedAtNs);
        // The connect times run from the start of the whole batch, not from each socket's own
        // open(), so a late value can also mean waiting behind the others.
        round.slowConnects += d->connectedAtNs >= 500'000'000 ? 1 : 0;
    }
    std::sort(connects.begin(), connects.end());
    round.connectP50Ms = percentileMs(connects, 0.5);
    // The server's own count is compared too, since the refresh figures mean nothing if the two
    // sides disagree on who is connected.
    if (!allConnected || server.connectedDeviceCount() != deviceCount) {
        fail(QStringLiteral("devices did not all connect (server counts %1)")
                 .arg(server.connectedDeviceCount()));
    }

    // Set, and the clock started, before the call, because refresh() may already do part of its
    // work before it returns the task.
    refreshing = true;
    refreshClock.start();
    QCoro::Task<QString> refresh = server.refresh();
    // Waits for the devices first and for the task second. The time taken after finish() therefore
    // covers whichever of the two ended later.
    waitUntil(
        [&] {
            return std::all_of(devices.begin(), devices.end(),
                               [](const auto& d) { return d->closed; });
        },
        20000);
    finish(refresh, "refresh()");
    round.refreshReturnedMs = double(refreshClock.nsecsElapsed()) / 1e6;

    std::vector<qint64> closes;
    // -1 marks "none yet", as 0 could be a real time; it is left in place when no device got the
    // notice.
    qint64 firstMessage = -1;
    qint64 lastMessage = -1;
    qint64 lastClose = -1;
    for (const auto& d : devices) {
        if (!d->refreshed) {
            ++round.missingMessages;
        } else {
            firstMessage =
                firstMessage < 0 ? d->refreshedAtNs : std::min(firstMessage, d->refreshedAtNs);
            lastMessage = std::max(lastMessage, d->refreshedAtNs);
        }
        // A device that never closed, closed with another code or gave another reason counts once
        // here, whichever of these applies.
        if (!d->closed || d->socket->closeCode() != QWebSocketProtocol::CloseCodeNormal ||
            d->socket->closeReason() != u"SESSION_REFRESHED") {
            ++round.wrongCloses;
        }
        if (d->closed) {
            closes.push_back(d->closedAtNs);
            lastClose = std::max(lastClose, d->closedAtNs);
        }
        round.extraMessages += d->messagesAfterConnected;
    }
    std::sort(closes.begin(), closes.end());
    round.firstMessageMs = double(firstMessage) / 1e6;
    round.lastMessageMs = double(lastMessage) / 1e6;
    round.lastCloseMs = double(lastClose) / 1e6;
    round.firstCloseMs = closes.empty() ? 0 : double(closes.front()) / 1e6;
    round.closeP50Ms = percentileMs(closes, 0.5);
    if (round.wrongCloses > 0) {
        // One example, to say what the devices saw instead.
        for (const auto& d : devices) {
            if (!d->closed || d->socket->closeReason() != u"SESSION_REFRESHED") {
                std::printf("    e.g. device %s: closed %s, code %d, reason \"%s\"\n",
                            qPrintable(d->deviceId), d->closed ? "yes" : "no",
                            int(d->socket->closeCode()), qPrintable(d->socket->closeReason()));
                break;
            }
        }
    }
    return round;
}

qint64 benchRefresh(const EventModel& event) {
    std::printf("\nPart 2: refresh() with %d connected devices, server and devices in this "
                "process, 127.0.0.1\n",
                deviceCount);
    std::printf("  from the refresh() call until every device got \"session_refreshed\" and was "
                "closed \"SESSION_REFRESHED\";\n  refresh() pauses %.0f ms on purpose before "
                "it closes the sockets\n",
                refreshPauseMs);
    // The devices do not rely on a fixed port number; refreshRound() asks the server for the one
    // in use.
    LocalEventServer server(0);
    EventConfiguration configuration = EventConfiguration::of(event);
    // Set before the configuration is handed over and the server started, so that the devices find
    // an active event when they join.
    configuration.isActive = true;
    server.configureEvent(configuration);
    QCoro::Task<QString> start = server.start();
    finish(start, "start()");
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);

    std::printf("  %5s %7s %7s %7s %6s | %7s %8s %9s %9s %8s %9s %9s %6s %5s %5s\n", "round",
                "join", "connect", "connect", "slow", "1st msg", "last msg", "1st close",
                "p50 close", "all done", "above 150", "refresh()", "no msg", "bad", "extra");
    std::printf("  %5s %7s %7s %7s %6s | %7s %8s %9s %9s %8s %9s %9s %6s %5s %5s\n", "", "all ms",
                "p50 ms", "all ms", ">=0.5s", "ms", "ms", "ms", "ms", "ms", "ms", "done ms", "",
                "close", "msgs");
    qint64 errors = 0;
    std::vector<double> totals;
    for (int i = 1; i <= refreshRounds; ++i) {
        const RefreshRound r = refreshRound(server, network);
        std::printf("  %5d %7.1f %7.1f %7.1f %6d | %7.2f %8.2f %9.2f %9.2f %8.2f %9.2f %9.2f %6d "
                    "%5d %5d\n",
                    i, r.joinMs, r.connectP50Ms, r.connectMs, r.slowConnects, r.firstMessageMs,
                    r.lastMessageMs, r.firstCloseMs, r.closeP50Ms, r.lastCloseMs,
                    r.lastCloseMs - refreshPauseMs, r.refreshReturnedMs, r.missingMessages,
                    r.wrongCloses, r.extraMessages);
        std::fflush(stdout);
        // The time of the last close is what the median is built on, since a refresh is complete
        // for the operator when the slowest device is out.
        totals.push_back(r.lastCloseMs);
        errors += r.missingMessages + r.wrongCloses + r.extraMessages;
    }
    std::sort(totals.begin(), totals.end());
    // Sorted totals of 152, 155 and 170 ms would give 155, printed as 5 ms above the pause; one
    // slow round does not shift it as it would a mean.
    const double median = totals[totals.size() / 2];
    std::printf("  median of %d rounds: all %d devices told and closed %.2f ms after refresh(), "
                "%.2f ms above the %.0f ms pause\n",
                refreshRounds, deviceCount, median, median - refreshPauseMs, refreshPauseMs);
    QCoro::Task<> stop = server.stop();
    bool stopped = false;
    // The flag is set from the continuation, and the returned task is kept until the wait is over.
    // The server is a local object, so its stop gets this time before it is destroyed.
    auto chained = stop.then([&] { stopped = true; });
    waitUntil([&] { return stopped; }, 10000);
    return errors;
}

int runBench(int seconds) {
    // Removes the folder and everything in it when the function is left, also by an exception,
    // since main() catches the failure and the stack unwinds.
    QTemporaryDir root;
    if (!root.isValid()) {
        fail(QStringLiteral("no temporary folder"));
    }
    // Nothing of the operator's own application files is touched.
    const QString appData = root.filePath(QStringLiteral("appdata"));
    QDir().mkpath(appData);
    // Set for this process before the event is created, because part 2 runs the server here;
    // startHost() passes the same folder to the child.
    qputenv("APPDATA", QFile::encodeName(appData));
    EventModel event;
    try {
        event = EventFiles::createEvent(
            NewEvent{.clientName = QStringLiteral("Bench Client"),
                     .eventName = QStringLiteral("Bench Event"),
                     .saveLocation = root.filePath(QStringLiteral("events"))});
    } catch (const std::exception& e) {
        fail(QStringLiteral("cannot create the event: %1").arg(errorText(e)));
    }
    QElapsedTimer clock;
    clock.start();
    // The host has ended before this returns, so the server of part 2 does not share the event
    // folder with a running one.
    qint64 errors = benchHttp(event.eventFolderPath(), appData, seconds);
    errors += benchRefresh(event);
    std::printf("\nfinished in %.1f s, %lld errors, %lld server log lines dropped in this "
                "process\n",
                double(clock.elapsed()) / 1000.0, static_cast<long long>(errors),
                static_cast<long long>(droppedDebugLines));
    // The count becomes the exit status, so a script can tell a run with failures from one
    // without.
    return errors == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char* argv[]) {
    // Comes first, so the higher limit holds before any socket is opened or child process started.
    const long fileLimit = raiseOpenFileLimit();
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietMessages);
    // Text that is not a number converts to 0 and is raised to 1, and 120 is lowered to 60;
    // without an argument each full row measures 4 seconds.
    const int seconds = argc > 1 ? std::clamp(QString::fromLocal8Bit(argv[1]).toInt(), 1, 60) : 4;
    std::printf("GLIMMORA local event server benchmark (Qt %s, %d cores, open-file limit %ld)\n",
                qVersion(), QThread::idealThreadCount(), fileLimit);
    std::fflush(stdout);
    try {
        return runBench(seconds);
    } catch (const BenchFailure& failure) {
        // Flushes the figures printed so far, so that the message on stderr comes after them when
        // both go to the same place.
        std::fflush(stdout);
        std::fprintf(stderr, "bench_local_event_server: %s\n", qPrintable(failure.message));
        return 1;
    }
}
