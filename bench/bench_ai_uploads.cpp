// What the local event server adds to AI uploads: 10 devices upload with an AI style at once
// against glimmora-dev-gateway (its own process) answering after a fixed delay. Prints each
// answer's latency minus that delay (the overhead of the server, the client and TLS) and the
// latency of /health while the devices wait. A first round warms both processes up (threads,
// TLS, first-touch memory) and is shown apart. All traffic stays on 127.0.0.1.
// Usage: bench_ai_uploads [rounds] [delay-ms] [photo-width]
//
// With "memory" first, what glimmora-host (its own process) holds while AI uploads wait on a slow
// gateway: devices send all their uploads of a large photo at once, and the host's resident
// memory is sampled until every upload is answered. Prints the answers by status and the peak.
// Usage: bench_ai_uploads memory [uploads] [devices] [photo-bytes] [delay-ms] [host-program]

#include "ai/ai_gateway_client.h"
#include "ai/ai_gateway_credential_provider.h"
#include "ai/ai_gateway_settings.h"
#include "ai/ai_template_library.h"
#include "base/date_time.h"
#include "base/json_values.h"
#include "event/event_files.h"
#include "server/local_event_server.h"
#include "server/server_thread.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMap>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace glimmora;

namespace {

// Used by the latency mode alone; memory mode takes its number of devices from the command line.
constexpr int deviceCount = 10;
// Both ends need the same value: the gateway gets it on its command line, the uploading side
// through BenchCredentialProvider or, in memory mode, through the host's environment.
const QByteArray accountKey = "bench-account-key";
// The Content-Type header carries this text as it is; in the body each delimiter line puts two
// more dashes in front, and the last one also ends in two dashes.
const QByteArray boundary = "----bench-ai-boundary";

// Answers from memory without suspending, so no credential lookup of its own adds to the measured
// overhead.
class BenchCredentialProvider : public AiGatewayCredentialProvider {
public:
    QCoro::Task<std::optional<AiGatewayCredential>> readAiGatewayCredential() override {
        std::optional<AiGatewayCredential> credential =
            AiGatewayCredential{QStringLiteral("pc-bench"), QString::fromLatin1(accountKey)};
        co_return credential;
    }
};

QByteArray photo(int width) {
    // A phone-sized picture with detail, so the JPEG is as large as a real one.
    QImage image(width, width * 3 / 4, QImage::Format_RGB32);
    // A fixed seed gives the same pixels for the same width in each run, so the JPEG's size stays
    // comparable between runs.
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // A slow ramp plus noise of 0 to 59 in red and green, and pure noise in blue. The
            // remainder keeps each channel within a byte: at x = 1599 the ramp is 228, and with
            // noise of 59 the sum 287 wraps to 31.
            line[x] = qRgb((x / 7 + int(random.bounded(60))) % 256,
                           (y / 5 + int(random.bounded(60))) % 256, int(random.bounded(256)));
        }
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return jpeg;
}

// Builds one text field of the multipart body. It ends in a line break, so fields can be joined
// directly and the next delimiter still starts on a line of its own. The name and value go in
// unescaped, so neither may contain text that reads as a delimiter or closes the quotes.
QByteArray part(const char* name, const QString& value) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
           value.toUtf8() + "\r\n";
}

// Takes its own copy because it sorts, which leaves the caller's samples in the order they were
// measured. No samples give 0, so a caller that judges the result must know by other means that
// something was measured.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // Picks the nearest existing sample rather than interpolating; adding 0.5 before the cut to a
    // whole number rounds. With 50 samples and p = 0.95 that is 0.95 * 49 + 0.5 = 47.05, so index
    // 47. The minimum keeps the index inside the list.
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

void print(const char* what, const std::vector<double>& values) {
    std::printf("%-34s n=%-4zu p50 %8.1f ms   p95 %8.1f ms   max %8.1f ms\n", what, values.size(),
                percentile(values, 0.5), percentile(values, 0.95), percentile(values, 1.0));
}

// Runs this thread's event loop until the condition holds or the time is up, so socket and reply
// handlers are called during the wait. The condition is checked once more at the end, so a change
// during the last sleep still counts. With a condition that is always false it serves as a pause
// that keeps the network moving.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // Sleeps in the event loop between checks: spinning would take a core from the server.
    while (!done() && clock.elapsed() < timeoutMs) {
        QEventLoop loop;
        // The condition is looked at only after each of these sleeps, so a finished reply is
        // noticed up to about 2 ms late; the /health figures include that.
        QTimer::singleShot(2, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

// Resident memory of a process in bytes; -1 where the system does not tell.
qint64 residentBytes(qint64 pid) {
#ifdef Q_OS_LINUX
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            // The line reads like "VmRSS:   2048 kB": past the six characters of the label and the
            // padding, the first word is the number. It counts units of 1024 bytes, so 2048
            // becomes 2097152.
            return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
        }
    }
    // Reached when the status has no such line, as for a process that has exited but has not been
    // collected yet.
    return -1;
#else
    Q_UNUSED(pid);
    return -1;
#endif
}

// Returns a running gateway that the caller owns, or null after printing the reason. The url is
// written only on success. Deleting the QProcess kills the gateway, so the caller's smart pointer
// also stops it on an early return.
QProcess* startGateway(int delayMs, QUrl& url) {
    auto* gateway = new QProcess();
    gateway->setProcessChannelMode(QProcess::SeparateChannels);
    // Port 0 leaves the choice of a free port to the gateway; the address it ended up with is read
    // from its first line of output below.
    gateway->start(QStringLiteral(GLIMMORA_DEV_GATEWAY_PATH),
                   {"--port", "0", "--cert", GLIMMORA_TEST_CERT, "--key", GLIMMORA_TEST_KEY,
                    "--account-key", QString::fromLatin1(accountKey), "--delay-ms",
                    QString::number(delayMs)});
    // Blocks without an event loop, and returns false too if the program cannot be started or ends
    // without output, so a missing program does not cost the full 20 seconds.
    if (!gateway->waitForReadyRead(20000)) {
        std::fprintf(stderr, "glimmora-dev-gateway did not start: %s\n",
                     gateway->readAllStandardError().constData());
        delete gateway;
        return nullptr;
    }
    url = QUrl(QString::fromUtf8(gateway->readLine().trimmed()));
    return gateway;
}

// One upload on a connection of its own, its body handed to the socket a piece at a time so that
// the bench holds the photo once, however many are on their way.
constexpr qint64 feedPieceBytes = 64 * 1024;

// The signal handlers keep a plain pointer to this object, so it must not move: the list of
// uploads holds it through a unique_ptr, and growing that list moves only the pointers.
struct RawUpload {
    std::unique_ptr<QTcpSocket> socket;
    QByteArray head;
    QByteArray tail;
    // Photo bytes handed to the socket so far. One more than the photo's size means that the tail
    // has been handed over as well.
    qint64 sent = 0;
    QByteArray answer;
    // Set when the connection closes or fails, so that an upload which will get no answer does not
    // hold up the end of the run.
    bool done = false;
};

// Starts the gateway first, because the host needs its address in its environment, then saves the
// event, starts the host, joins the devices and sends all uploads. The exit code tells whether the
// setup worked; refused uploads and a missed target appear only in the printed text.
int memoryBench(int argc, char* argv[]) {
    // Text that is not a number is read as 0 by atoi and raised to the minimum, so "abc" runs one
    // upload.
    const int uploads = argc > 2 ? std::max(1, atoi(argv[2])) : 200;
    const int devices = argc > 3 ? std::max(1, atoi(argv[3])) : 1;
    const qint64 photoBytes = argc > 4 ? std::max(1024LL, atoll(argv[4])) : 15'000'000;
    const int delayMs = argc > 5 ? std::max(0, atoi(argv[5])) : 90'000;
    const QString hostProgram =
        argc > 6 ? QString::fromLocal8Bit(argv[6])
                 : QCoreApplication::applicationDirPath() + QStringLiteral("/glimmora-host");
    // The temporary folders are declared before the host process. Locals are destroyed in reverse
    // order, so on each return the host is gone before its folders are deleted.
    QTemporaryDir appData;
    QUrl gatewayUrl;
    std::unique_ptr<QProcess> gateway(startGateway(delayMs, gatewayUrl));
    if (!gateway) {
        return 1;
    }
    QTemporaryDir events;
    EventModel event = EventFiles::createEvent({.collectPhoneNumber = false,
                                                .eventDate = DateTime::nowLocal(),
                                                .eventName = "Bench",
                                                .saveLocation = events.path()});
    // The id is what the uploads send in their styleId field, so the two must agree. The template
    // must exist in the library, since its prompt is read without a check.
    const EventAiStyle style(EventAiStyle::Fields{
        .id = "s1",
        .name = "Astronaut",
        .prompt = AiTemplateLibrary::findTemplate(QStringLiteral("astronaut"))->prompt,
        .templateId = QStringLiteral("astronaut")});
    event = event.copyWith({.ai = EventAiSettings(true, {style})});
    // The host is another process and gets only the event's folder on its command line, so the
    // style has to be on the disk before it starts.
    EventFiles::saveEvent(event);

    QProcess host;
    // The environment set on a QProcess replaces the inherited one, so this starts from a copy of
    // the system's and then adds to it.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("APPDATA"), appData.path());
    environment.insert(QString::fromLatin1(AiGatewaySettings::baseUrlVariable),
                       gatewayUrl.toString());
    // The certificate the gateway presents is itself named as the authority, which lets the host
    // check the TLS connection without touching the system's certificate store.
    environment.insert(QString::fromLatin1(AiGatewaySettings::caFileVariable),
                       QStringLiteral(GLIMMORA_TEST_CERT));
    environment.insert(QStringLiteral("GLIMMORA_AI_ACCOUNT_KEY"), QString::fromLatin1(accountKey));
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::SeparateChannels);
    // The host's one line per request goes nowhere.
    host.setStandardErrorFile(QProcess::nullDevice());
    host.start(hostProgram, {event.eventFolderPath(), "--port", "0"});
    if (!host.waitForReadyRead(20000)) {
        std::fprintf(stderr, "%s did not start\n", qPrintable(hostProgram));
        return 1;
    }
    // The host's first line of output is the join link. Its port and token serve all later
    // requests, and its query is passed on unchanged when a device joins.
    const QUrl link(QString::fromUtf8(host.readLine().trimmed()));
    const int port = link.port();
    const QUrlQuery linkQuery(link);
    const QString token = linkQuery.queryItemValue(QStringLiteral("token"));
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    QNetworkAccessManager network;
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    QStringList deviceIds;
    for (int i = 0; i < devices; ++i) {
        QUrl join(base + QStringLiteral("/join"));
        join.setQuery(linkQuery);
        QNetworkReply* reply = network.get(QNetworkRequest(join));
        waitFor([&] { return reply->isFinished(); }, 10000);
        deviceIds.append(jsonText(jsonMember(parseJson(reply->readAll()), "deviceId")));
        reply->deleteLater();
        sockets.push_back(std::make_unique<QWebSocket>());
        QWebSocket* socket = sockets.back().get();
        bool greeted = false;
        QObject::connect(socket, &QWebSocket::textMessageReceived, [&greeted] { greeted = true; });
        socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/device?token=%2&deviceId=%3")
                              .arg(port)
                              .arg(token, deviceIds.last())));
        if (!waitFor([&] { return greeted; }, 10000)) {
            std::fprintf(stderr, "device %d did not connect\n", i);
            return 1;
        }
    }

    // A real JPEG padded to the size: the host holds its bytes, the gateway decodes the picture.
    const QByteArray photoBytesData = [&] {
        QByteArray jpeg = photo(640);
        // Zero bytes after the end of the JPEG make up the size. If the JPEG has 200,000 bytes,
        // 14,800,000 are added to reach 15,000,000. A requested size below the JPEG's own adds
        // nothing, so the picture is never cut.
        jpeg.append(QByteArray(std::max<qint64>(0, photoBytes - jpeg.size()), '\0'));
        return jpeg;
    }();
    std::printf("AI uploads held by glimmora-host: %d uploads of %lld bytes from %d device(s) at "
                "once, gateway delay %d ms, host %s\n",
                uploads, photoBytes, devices, delayMs, qPrintable(hostProgram));
    // The wait that follows can last minutes, and a redirected stdout would hold the heading back
    // until then.
    std::fflush(stdout);
    // Taken after the devices have joined and before the first upload, so the baseline includes
    // the open device connections.
    const qint64 idle = residentBytes(host.processId());
    std::vector<std::unique_ptr<RawUpload>> sending;
    for (int i = 0; i < uploads; ++i) {
        auto upload = std::make_unique<RawUpload>();
        // The submissionId differs in each upload (mem-0, mem-1 and so on), so the uploads do not
        // repeat one another's id. The block stops right after the photo part's headers, where the
        // photo's bytes must follow.
        const QByteArray fields = part("eventId", event.eventId()) + part("name", "Guest") +
                                  part("message", "Hello") +
                                  part("submissionId", QStringLiteral("mem-%1").arg(i)) +
                                  part("styleId", "s1") + "--" + boundary +
                                  "\r\nContent-Disposition: form-data; name=\"photo\"; "
                                  "filename=\"p.jpg\"\r\nContent-Type: image/jpeg\r\n\r\n";
        upload->tail = "\r\n--" + boundary + "--\r\n";
        // The request is written by hand, so this sum must match the body exactly: fields, photo
        // and closing delimiter, but not the request's own header lines. Too small a number would
        // cut the body short, too large a one would leave the host waiting.
        const qint64 length = fields.size() + photoBytesData.size() + upload->tail.size();
        // Uploads are dealt to the devices in turn: with two devices, uploads 0 to 4 go to devices
        // 0, 1, 0, 1, 0. The form fields travel with the header, and the photo follows from feed.
        upload->head = "POST /upload?token=" + token.toUtf8() +
                       "&deviceId=" + deviceIds[i % devices].toUtf8() +
                       " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; "
                       "boundary=" +
                       boundary + "\r\nContent-Length: " + QByteArray::number(length) + "\r\n\r\n" +
                       fields;
        upload->socket = std::make_unique<QTcpSocket>();
        RawUpload* raw = upload.get();
        // Tops the socket's buffer up while it holds less than 256 KiB, by at most 64 KiB a time,
        // so an upload has under 320 KiB waiting. For 200 uploads that is below 63 MiB in the
        // bench, where queuing whole photos of 15 MB would take 3 GB. The photo is captured by
        // reference and outlives the sockets.
        const auto feed = [raw, &photoBytesData] {
            while (raw->socket->bytesToWrite() < 4 * feedPieceBytes &&
                   raw->sent <= photoBytesData.size()) {
                // The photo is through, so the closing delimiter goes out. Raising sent past the
                // photo's size makes the loop's condition false from then on; without that, each
                // later bytesWritten signal would send the delimiter again.
                if (raw->sent == photoBytesData.size()) {
                    raw->socket->write(raw->tail);
                    ++raw->sent;
                    break;
                }
                // The last piece may be shorter: 15,000,000 bytes are 228 pieces of 65,536 and one
                // of 57,792.
                const qint64 take = std::min(feedPieceBytes, photoBytesData.size() - raw->sent);
                raw->socket->write(photoBytesData.constData() + raw->sent, take);
                raw->sent += take;
            }
        };
        QObject::connect(raw->socket.get(), &QTcpSocket::connected, [raw, feed] {
            raw->socket->write(raw->head);
            feed();
        });
        // This keeps the upload going: each time the socket has passed data on, feed fills the
        // gap. The handlers are connected before connectToHost, so no signal is missed.
        QObject::connect(raw->socket.get(), &QTcpSocket::bytesWritten, feed);
        QObject::connect(raw->socket.get(), &QTcpSocket::readyRead,
                         [raw] { raw->answer += raw->socket->readAll(); });
        QObject::connect(raw->socket.get(), &QTcpSocket::disconnected, [raw] { raw->done = true; });
        // A connection that is refused reports an error but no disconnect, so both signals are
        // needed to mark the upload as ended.
        QObject::connect(raw->socket.get(), &QTcpSocket::errorOccurred,
                         [raw] { raw->done = true; });
        raw->socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        sending.push_back(std::move(upload));
    }
    QElapsedTimer clock;
    clock.start();
    qint64 peak = idle;
    // An upload counts as answered once the blank line after the response headers is in; the body
    // is not waited for. Waiting for the disconnect alone could take longer, since an HTTP/1.1
    // connection may stay open after its answer.
    const auto answered = [&] {
        return std::all_of(sending.begin(), sending.end(), [](const auto& upload) {
            return upload->done || upload->answer.contains("\r\n\r\n");
        });
    };
    // The deadline is the gateway's delay plus three minutes, so 270 seconds with the default
    // delay. Uploads still open by then are counted with whatever they have received.
    while (!answered() && clock.elapsed() < delayMs + 180'000) {
        peak = std::max(peak, residentBytes(host.processId()));
        // The uploads advance during this pause, because it runs the event loop. It also sets the
        // sampling step: a peak shorter than about 100 ms can fall between two samples.
        waitFor([] { return false; }, 100);
    }
    QMap<QByteArray, int> statuses;
    for (const auto& upload : sending) {
        const QByteArray line = upload->answer.left(upload->answer.indexOf("\r\n"));
        // The first nine characters are the protocol and a space, so "HTTP/1.1 200 OK" is counted
        // as "200 OK". An upload that received nothing has an empty line and gets a key of its
        // own.
        statuses[line.isEmpty() ? QByteArray("(no answer)") : line.mid(9)] += 1;
    }
    std::printf("answers after %.1f s:\n", double(clock.elapsed()) / 1000);
    for (auto it = statuses.cbegin(); it != statuses.cend(); ++it) {
        std::printf("  %-28s %d\n", it.key().constData(), it.value());
    }
    std::printf("host resident memory: idle %.0f MiB, peak %.0f MiB; target under 300 MiB -> %s\n",
                double(idle) / (1 << 20), double(peak) / (1 << 20),
                peak < 300LL * 1024 * 1024 ? "met" : "NOT met");
    sending.clear();
    // The host is asked to quit and gets ten seconds. If it is still running after that, its
    // QProcess kills it when this function returns.
    host.terminate();
    host.waitForFinished(10000);
    gateway->kill();
    gateway->waitForFinished(5000);
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    // Must come before the application object, whose constructor picks the platform plugin; with
    // this one the bench needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc > 1 && QByteArrayView(argv[1]) == "memory") {
        return memoryBench(argc, argv);
    }
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int delayMs = argc > 2 ? std::max(0, atoi(argv[2])) : 2000;
    const int photoWidth = argc > 3 ? std::max(64, atoi(argv[3])) : 1600;
    // The server's one line per request would drown the figures (BENCH_LOG=1 shows them).
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        // Only debug messages are dropped; warnings and errors still reach stderr. BENCH_LOG
        // counts as set with any value, even an empty one.
        if (type != QtDebugMsg || qEnvironmentVariableIsSet("BENCH_LOG")) {
            std::fprintf(stderr, "%s\n", qPrintable(text));
        }
    });
    QTemporaryDir appData;
    // Set for this process, unlike in memory mode, because here the server runs inside the bench.
    qputenv("APPDATA", appData.path().toUtf8());

    QProcess gateway;
    gateway.setProcessChannelMode(QProcess::SeparateChannels);
    gateway.start(QStringLiteral(GLIMMORA_DEV_GATEWAY_PATH),
                  {"--port", "0", "--cert", GLIMMORA_TEST_CERT, "--key", GLIMMORA_TEST_KEY,
                   "--account-key", QString::fromLatin1(accountKey), "--delay-ms",
                   QString::number(delayMs)});
    if (!gateway.waitForReadyRead(20000)) {
        std::fprintf(stderr, "glimmora-dev-gateway did not start: %s\n",
                     gateway.readAllStandardError().constData());
        return 1;
    }
    const QUrl gatewayUrl(QString::fromUtf8(gateway.readLine().trimmed()));

    QTemporaryDir events;
    const EventModel event = EventFiles::createEvent({.collectPhoneNumber = false,
                                                      .eventDate = DateTime::nowLocal(),
                                                      .eventName = "Bench",
                                                      .saveLocation = events.path()});
    const EventAiStyle style(EventAiStyle::Fields{
        .id = "s1",
        .name = "Astronaut",
        .prompt = AiTemplateLibrary::findTemplate(QStringLiteral("astronaut"))->prompt,
        .templateId = QStringLiteral("astronaut")});
    // As in the application: the server on a thread of its own.
    ServerThread host(std::make_unique<LocalEventServer>(0));
    auto client = std::make_shared<AiGatewayClient>(
        gatewayUrl, AiGatewayTimeouts{},
        QSslCertificate::fromPath(QStringLiteral(GLIMMORA_TEST_CERT)));
    // Holds copies of the client, style and event, because it is handed to the server's thread and
    // should not depend on this function's variables. The gateway and the event are configured
    // before start, so the first request already meets a configured server.
    const auto start = [client, style, event](LocalEventServer& server) {
        server.configureAiGateway(client, std::make_shared<BenchCredentialProvider>());
        server.configureEvent({.eventId = event.eventId(),
                               .eventName = "Bench",
                               .clientName = "Acme",
                               .eventFolderPath = event.eventFolderPath(),
                               .isActive = true,
                               .ai = EventAiSettings(true, {style})});
        return server.start();
    };
    bool listening = false;
    // main is not a coroutine and cannot await the result, so the continuation sets a flag that
    // waitFor checks while the event loop runs.
    auto started = host.call(start).then([&listening](const QString&) { listening = true; });
    if (!waitFor([&] { return listening; }, 10000)) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    // Zero stands for "not answered yet". The port and the token are set in the same continuation,
    // so once the wait sees a port, the token is there too.
    int port = 0;
    QString token;
    auto asked =
        host.call([](LocalEventServer& server) {
                return std::make_pair(server.port(), server.session().token().value_or(QString()));
            })
            .then([&](const std::pair<int, QString>& answer) {
                port = answer.first;
                token = answer.second;
            });
    waitFor([&] { return port != 0; }, 10000);
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);

    // Each device has its own connection, as the phones do.
    std::vector<std::unique_ptr<QNetworkAccessManager>> networks;
    std::vector<std::unique_ptr<QWebSocket>> sockets;
    QStringList deviceIds;
    for (int i = 0; i < deviceCount; ++i) {
        networks.push_back(std::make_unique<QNetworkAccessManager>());
        QNetworkReply* join = networks.back()->get(
            QNetworkRequest(QUrl(base + QStringLiteral("/join?eventId=%1&generation=1&token=%2&v=1")
                                            .arg(event.eventId(), token))));
        waitFor([&] { return join->isFinished(); }, 10000);
        const Json answer = parseJson(join->readAll());
        join->deleteLater();
        deviceIds.append(jsonText(jsonMember(answer, "deviceId")));
        sockets.push_back(std::make_unique<QWebSocket>());
        QWebSocket* socket = sockets.back().get();
        bool greeted = false;
        QObject::connect(socket, &QWebSocket::textMessageReceived, [&greeted] { greeted = true; });
        socket->open(QUrl(QStringLiteral("ws://127.0.0.1:%1/device?token=%2&deviceId=%3")
                              .arg(port)
                              .arg(token, deviceIds.last())));
        if (!waitFor([&] { return greeted; }, 10000)) {
            std::fprintf(stderr, "device %d did not connect\n", i);
            return 1;
        }
    }

    // Made once and before any clock starts, so drawing and compressing the picture is not part of
    // a measured time.
    const QByteArray jpeg = photo(photoWidth);
    std::printf(
        "AI uploads: %d devices at once, gateway delay %d ms, photo %lld bytes, %d rounds after "
        "a warm-up round\n",
        deviceCount, delayMs, qint64(jpeg.size()), rounds);
    std::vector<double> warmUp;
    std::vector<double> overhead;
    // For a counted upload, sending and afterSent add up to its overhead. With a delay of 2000 ms,
    // an answer after 2035 ms and the last byte sent at 12 ms, sending is 12, afterSent 23 and
    // overhead 35.
    std::vector<double> afterSent;
    std::vector<double> sending;
    std::vector<double> health;
    QNetworkAccessManager healthNetwork;
    int failures = 0;
    // Round 0 is the warm-up.
    for (int round = 0; round <= rounds; ++round) {
        // The finished handlers change this by reference. That is sound because the loop below
        // does not leave the round before each of its uploads has finished and the count is back
        // at zero.
        int pending = deviceCount;
        for (int i = 0; i < deviceCount; ++i) {
            QNetworkRequest request(QUrl(
                base + QStringLiteral("/upload?token=%1&deviceId=%2").arg(token, deviceIds[i])));
            request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
            // The whole body is put together before the clock starts, so copying the photo is not
            // timed. The submissionId names round and device, as in r0-d3, and so does not recur
            // within a run.
            const QByteArray body =
                part("eventId", event.eventId()) + part("name", "Guest") +
                part("message", "Hello") +
                part("submissionId", QStringLiteral("r%1-d%2").arg(round).arg(i)) +
                part("styleId", "s1") + "--" + boundary +
                "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"p.jpg\"\r\n"
                "Content-Type: image/jpeg\r\n\r\n" +
                jpeg + "\r\n--" + boundary + "--\r\n";
            // On the heap because it has to outlive this pass of the loop; the finished handler
            // deletes it after its last use.
            auto* clock = new QElapsedTimer();
            clock->start();
            QNetworkReply* reply = networks[i]->post(request, body);
            // When the device has handed its last byte to the network.
            auto sentAt = std::make_shared<qint64>(-1);
            QObject::connect(reply, &QNetworkReply::uploadProgress,
                             [clock, sentAt](qint64 sent, qint64 total) {
                                 // Only the first report of a complete body counts, so a repeated
                                 // one cannot move the time. Requiring a total above zero keeps a
                                 // "0 of 0" report from passing as the last byte.
                                 if (total > 0 && sent == total && *sentAt < 0) {
                                     *sentAt = clock->nsecsElapsed();
                                 }
                             });
            // The reply, clock and sentAt are copied since they end with this pass of the loop;
            // the counters and result lists are reached by reference.
            QObject::connect(reply, &QNetworkReply::finished, [&, reply, clock, sentAt] {
                const int status =
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                // If no HTTP answer came at all, the attribute is empty and reads as 0, so a
                // broken connection is counted as a failure too.
                if (status == 200) {
                    const qint64 now = clock->nsecsElapsed();
                    (round == 0 ? warmUp : overhead).push_back(double(now) / 1e6 - delayMs);
                    if (round > 0 && *sentAt >= 0) {
                        afterSent.push_back(double(now - *sentAt) / 1e6 - delayMs);
                        sending.push_back(double(*sentAt) / 1e6);
                    }
                } else {
                    ++failures;
                    std::fprintf(stderr, "upload answered %d: %s\n", status,
                                 reply->readAll().left(200).constData());
                }
                delete clock;
                reply->deleteLater();
                --pending;
            });
        }
        // /health every 100 ms while the devices wait on the gateway.
        while (pending > 0) {
            QElapsedTimer clock;
            clock.start();
            QNetworkReply* reply = healthNetwork.get(QNetworkRequest(QUrl(base + "/health")));
            waitFor([&] { return reply->isFinished(); }, 10000);
            // If the last upload finished while this request was under way, the sample is dropped,
            // since it no longer describes a server with waiting devices.
            if (pending > 0) {
                health.push_back(double(clock.nsecsElapsed()) / 1e6);
            }
            reply->deleteLater();
            waitFor([] { return false; }, 100);
        }
    }
    print("warm-up round (not counted)", warmUp);
    print("answer latency minus gateway delay", overhead);
    // The same answers, split where the device has sent its whole request: sending 10 photos at
    // once is the devices' and the network's time; from there on the time is the server's.
    print("  devices sending their requests", sending);
    print("  from the last byte sent, minus delay", afterSent);
    print("/health latency during the wait", health);
    // The failure count is part of the test because failed uploads leave no latency behind: if all
    // failed, the percentile of the empty list would be 0 and look like a pass.
    std::printf("failed uploads: %d; target: overhead p95 under 50 ms -> %s\n", failures,
                percentile(overhead, 0.95) < 50 && failures == 0 ? "met" : "NOT met");

    for (auto& socket : sockets) {
        socket->abort();
    }
    gateway.kill();
    gateway.waitForFinished(5000);
    // Failed uploads alone decide this exit code; a missed latency target is only printed.
    return failures == 0 ? 0 : 1;
}
