// What the local event server adds to AI uploads: 10 devices upload with an AI style at once
// against glimmora-dev-gateway (its own process) answering after a fixed delay. Prints each
// answer's latency minus that delay (the overhead of the server, the client and TLS) and the
// latency of /health while the devices wait. A first round warms both processes up (threads,
// TLS, first-touch memory) and is shown apart. All traffic stays on 127.0.0.1.
// Usage: bench_ai_uploads [rounds] [delay-ms] [photo-width]

#include "ai/ai_gateway_client.h"
#include "ai/ai_gateway_credential_provider.h"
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
#include <QGuiApplication>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace glimmora;

namespace {

// Also the length of networks, sockets and deviceIds below: index i means the same device in all
// three, and each round sends one upload per index.
constexpr int deviceCount = 10;
// Goes both to the gateway's --account-key option and into the credential the server reads, so the
// two sides agree.
const QByteArray accountKey = "bench-account-key";
// The Content-Type header names this text as it stands, while each delimiter in the body puts two
// more dashes before it, and the last one two more after it. It must not occur inside a part's
// value.
const QByteArray boundary = "----bench-ai-boundary";

class BenchCredentialProvider : public AiGatewayCredentialProvider {
public:
    // Answers from constants without waiting on anything, so reading the credential adds next to
    // nothing to the measured latency.
    QCoro::Task<std::optional<AiGatewayCredential>> readAiGatewayCredential() override {
        std::optional<AiGatewayCredential> credential =
            AiGatewayCredential{QStringLiteral("pc-bench"), QString::fromLatin1(accountKey)};
        co_return credential;
    }
};

// Returns a 4:3 JPEG held in memory; a width of 1600 gives 1600 x 1200 pixels. The noise matters,
// because a smooth picture would compress to a fraction of the size.
QByteArray photo(int width) {
    // A phone-sized picture with detail, so the JPEG is as large as a real one.
    QImage image(width, width * 3 / 4, QImage::Format_RGB32);
    // The fixed seed gives the same picture on every run, so the byte count printed with the
    // results stays comparable.
    QRandomGenerator random(7);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Red and green are slow ramps plus noise of 0 to 59, wrapped at 256; blue is noise
            // alone. Writing whole QRgb values fits because Format_RGB32 stores 32 bits per pixel.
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

// One text field of the multipart body: delimiter, header, an empty line, the value and a line
// end. The closing delimiter is left to the caller, which appends the photo after these parts. The
// name is inserted without escaping, so it has to be free of quotes.
QByteArray part(const char* name, const QString& value) {
    return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" +
           value.toUtf8() + "\r\n";
}

// Takes the values by copy because it sorts them; the caller's order stays untouched. An empty
// list gives 0, which callers must tell apart from a real figure.
double percentile(std::vector<double> values, double p) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // Nearest rank with rounding. With 50 values, p 0.95 gives 0.95 * 49 + 0.5 = 47.05, so index
    // 47, the third largest; p 1.0 gives 49, the maximum.
    const size_t index = std::min(values.size() - 1, size_t(p * double(values.size() - 1) + 0.5));
    return values[index];
}

void print(const char* what, const std::vector<double>& values) {
    std::printf("%-34s n=%-4zu p50 %8.1f ms   p95 %8.1f ms   max %8.1f ms\n", what, values.size(),
                percentile(values, 0.5), percentile(values, 0.95), percentile(values, 1.0));
}

// Replies, sockets and timers of this thread make progress only while an event loop runs, so every
// wait in this program goes through here. Handlers therefore run inside the call and may change
// what the condition reads. Returns false if the time ran out with the condition still unmet.
bool waitFor(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // Sleeps in the event loop between checks: spinning would take a core from the server.
    while (!done() && clock.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(2, Qt::PreciseTimer, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Asked once more, so a condition met during the last sleep still counts as success.
    return done();
}

} // namespace

int main(int argc, char* argv[]) {
    // Has to be set before the application object is built, since Qt picks its platform plugin
    // there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, and the lower bounds then apply: one round, no
    // delay, a photo 64 pixels wide.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const int delayMs = argc > 2 ? std::max(0, atoi(argv[2])) : 2000;
    const int photoWidth = argc > 3 ? std::max(64, atoi(argv[3])) : 1600;
    // The server's one line per request would drown the figures (BENCH_LOG=1 shows them).
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type != QtDebugMsg || qEnvironmentVariableIsSet("BENCH_LOG")) {
            std::fprintf(stderr, "%s\n", qPrintable(text));
        }
    });
    QTemporaryDir appData;
    // Set before the gateway starts, so the child process inherits the temporary folder as well.
    qputenv("APPDATA", appData.path().toUtf8());

    QProcess gateway;
    // Keeps error output out of standard output, whose first line is read as the gateway's
    // address.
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
    // The id has to equal the styleId part of every upload below.
    const EventAiStyle style(EventAiStyle::Fields{
        .id = "s1",
        .name = "Astronaut",
        .prompt = AiTemplateLibrary::findTemplate(QStringLiteral("astronaut"))->prompt,
        .templateId = QStringLiteral("astronaut")});
    // As in the application: the server on a thread of its own.
    ServerThread host(std::make_unique<LocalEventServer>(0));
    // Given the same certificate file the gateway was started with, as the one to accept for its
    // TLS connection.
    auto client = std::make_shared<AiGatewayClient>(
        gatewayUrl, AiGatewayTimeouts{},
        QSslCertificate::fromPath(QStringLiteral(GLIMMORA_TEST_CERT)));
    // Captures copies because it is handed to the server's thread. The gateway and the event are
    // configured before start(), so the server knows both by the time it listens.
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
    // The continuation only sets the flag; waitFor is what lets this thread go on handling events
    // until then.
    auto started = host.call(start).then([&listening](const QString&) { listening = true; });
    if (!waitFor([&] { return listening; }, 10000)) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    int port = 0;
    QString token;
    // Port and token are read through call, on the server's own thread, rather than by touching
    // the server from here. Both are set in one continuation, so waiting for the port covers the
    // token too.
    auto asked = host.call([](LocalEventServer& server) {
                         return std::make_pair(server.port(), server.token().value_or(QString()));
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
    // Devices join one after the other, outside the measurement: /join yields the device id, which
    // then opens the socket and is repeated in each upload.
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

    const QByteArray jpeg = photo(photoWidth);
    std::printf(
        "AI uploads: %d devices at once, gateway delay %d ms, photo %lld bytes, %d rounds after "
        "a warm-up round\n",
        deviceCount, delayMs, qint64(jpeg.size()), rounds);
    // Round 0 fills warmUp only. The split into sending and afterSent takes just those answers
    // whose last byte was seen leaving, so their counts can be lower than that of overhead.
    std::vector<double> warmUp;
    std::vector<double> overhead;
    std::vector<double> afterSent;
    std::vector<double> sending;
    std::vector<double> health;
    QNetworkAccessManager healthNetwork;
    // Failures in the warm-up round count too, and they decide both the verdict and the exit code.
    int failures = 0;
    // Round 0 is the warm-up.
    for (int round = 0; round <= rounds; ++round) {
        // The finished handlers hold references to this counter and to round. The loop below does
        // not end before the counter is back at 0, so both outlive the handlers.
        int pending = deviceCount;
        for (int i = 0; i < deviceCount; ++i) {
            QNetworkRequest request(QUrl(
                base + QStringLiteral("/upload?token=%1&deviceId=%2").arg(token, deviceIds[i])));
            request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
            // The submission id is unique for each round and device, such as r2-d7, so no upload
            // repeats an earlier one. The photo goes last, followed by the closing delimiter.
            const QByteArray body =
                part("eventId", event.eventId()) + part("name", "Guest") +
                part("message", "Hello") +
                part("submissionId", QStringLiteral("r%1-d%2").arg(round).arg(i)) +
                part("styleId", "s1") + "--" + boundary +
                "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"p.jpg\"\r\n"
                "Content-Type: image/jpeg\r\n\r\n" +
                jpeg + "\r\n--" + boundary + "--\r\n";
            // Shared by the two handlers below and deleted in the finished handler. It starts
            // before the post, so the time includes the client's own sending.
            auto* clock = new QElapsedTimer();
            clock->start();
            QNetworkReply* reply = networks[i]->post(request, body);
            // When the device has handed its last byte to the network.
            auto sentAt = std::make_shared<qint64>(-1);
            QObject::connect(reply, &QNetworkReply::uploadProgress,
                             [clock, sentAt](qint64 sent, qint64 total) {
                                 // Keeps the first moment at which everything was sent; reports
                                 // without a known total are passed over.
                                 if (total > 0 && sent == total && *sentAt < 0) {
                                     *sentAt = clock->nsecsElapsed();
                                 }
                             });
            QObject::connect(reply, &QNetworkReply::finished, [&, reply, clock, sentAt] {
                const int status =
                    reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
                if (status == 200) {
                    // An answer after 2,030 ms with a delay of 2,000 ms is recorded as 30 ms of
                    // overhead.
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
            // The upload handlers run during this wait as well. The reply is checked about every 2
            // ms, so the health figure includes up to that much polling.
            waitFor([&] { return reply->isFinished(); }, 10000);
            // If the last upload finished meanwhile, the sample no longer belongs to the wait and
            // is dropped.
            if (pending > 0) {
                health.push_back(double(clock.nsecsElapsed()) / 1e6);
            }
            reply->deleteLater();
            // A condition that is never true makes a pause of 100 ms during which events are still
            // handled.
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
    // With no successful upload the percentile is 0 and would pass the limit, so the failure count
    // is part of the verdict.
    std::printf("failed uploads: %d; target: overhead p95 under 50 ms -> %s\n", failures,
                percentile(overhead, 0.95) < 50 && failures == 0 ? "met" : "NOT met");

    for (auto& socket : sockets) {
        socket->abort();
    }
    gateway.kill();
    gateway.waitForFinished(5000);
    // The exit code tells only whether uploads failed; missing the latency target does not change
    // it.
    return failures == 0 ? 0 : 1;
}
