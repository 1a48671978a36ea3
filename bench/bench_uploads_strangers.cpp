// Strangers on the venue Wi-Fi: many connections from a few addresses that never joined, each
// posting a large upload whose body is held back one byte short of its declared length, while
// one honest device uploads. Runs glimmora-host in its own process and prints its resident
// memory, how soon each stranger was answered, and whether the honest uploads went through.
//
//   bench_uploads_strangers [--host PATH] [--strangers N] [--body-bytes N] [--seconds N]
//                           [--rss-limit-mib N]
//   bench_uploads_strangers [--host PATH] --sim "SIM ARGUMENTS"
//
// The second form runs glimmora-device-sim against the host instead (for instance
// --sim "--devices 20 --uploads 1 --size 15000000") and prints its summary with the host's
// peak memory.
//
// Traffic stays on loopback: the strangers bind 127.0.0.2 to 127.0.0.5. The host is killed if
// its memory passes --rss-limit-mib (default 2048), so that a host that buffers bodies cannot
// take the machine down; the figure is then reported as "above the limit".

#include "base/date_time.h"
#include "base/json_values.h"
#include "bench_support.h"
#include "event/event_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace glimmora;
using namespace glimmora::bench;

namespace {

struct Options {
    QString hostProgram = QStringLiteral(GLIMMORA_HOST_PATH);
    int strangers = 240;
    qint64 bodyBytes = 15'000'000;
    int seconds = 30;
    double rssLimitMiB = 2048;
    // When this is not empty, the simulator runs in place of the strangers and the honest device,
    // so the stranger count and body size play no part.
    QStringList simArguments;
};

// Reads name and value pairs after the program name. Numbers are brought into range instead of
// being refused: "--strangers 5000" gives 1000, and "--strangers abc" converts to 0 and so gives
// 1.
Options parseOptions(const QStringList& arguments) {
    Options options;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        const QString& name = arguments[i];
        const QString& value = arguments[i + 1];
        if (name == u"--host") {
            options.hostProgram = value;
        } else if (name == u"--strangers") {
            options.strangers = std::clamp(value.toInt(), 1, 1000);
        } else if (name == u"--body-bytes") {
            // Two bytes is the least, so that holding back the last one still leaves a byte to
            // send.
            options.bodyBytes = std::max<qint64>(value.toLongLong(), 2);
        } else if (name == u"--seconds") {
            options.seconds = std::clamp(value.toInt(), 5, 300);
        } else if (name == u"--sim") {
            // Splits at every space and knows no quoting, so a single simulator argument cannot
            // itself contain a space.
            options.simArguments = value.split(u' ', Qt::SkipEmptyParts);
        } else if (name == u"--rss-limit-mib") {
            options.rssLimitMiB = std::max(value.toDouble(), 100.0);
        } else {
            fail(QStringLiteral("unknown option %1").arg(name));
        }
    }
    return options;
}

// One stranger: sends its head, then its body as fast as the server takes it, stopping one
// byte short, and notes when the first byte of an answer arrived.
struct Stranger {
    std::unique_ptr<QTcpSocket> socket;
    QElapsedTimer sinceHead;
    qint64 sent = 0;
    std::optional<qint64> answeredAfterMs;
    QByteArray answer;
};

// Takes its own copy to sort and rounds the position down, without interpolating: for 240 values
// and 0.99 the position is 0.99 * 239 = 236.61, so the value at index 236 is returned. An empty
// list gives 0.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[size_t(fraction * double(values.size() - 1))];
}

int run(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(app.arguments());

    QTemporaryDir root;
    qputenv("APPDATA", QDir(root.path()).filePath(QStringLiteral("appdata")).toUtf8());
    const EventModel event = EventFiles::createEvent({.eventDate = DateTime::nowLocal(),
                                                      .eventName = QStringLiteral("Strangers"),
                                                      .saveLocation = root.path()});

    const quint16 port = freeLoopbackPort();
    QProcess host;
    host.setProcessChannelMode(QProcess::SeparateChannels);
    host.setStandardErrorFile(QProcess::nullDevice());
    host.start(options.hostProgram,
               {event.eventFolderPath(), QStringLiteral("--port"), QString::number(port)});
    if (!host.waitForStarted(10000)) {
        fail(QStringLiteral("the host did not start: %1").arg(host.errorString()));
    }
    struct Stop {
        QProcess& process;
        ~Stop() {
            process.kill();
            process.waitForFinished(5000);
        }
    } stop{host};
    if (!waitUntil([&] { return host.canReadLine(); }, 20000)) {
        fail(QStringLiteral("the host printed no join link"));
    }
    QUrl join(QString::fromUtf8(host.readLine().trimmed()));
    join.setHost(loopback);
    const QString pid = QString::number(host.processId());
    const auto rss = [&] { return processMemoryMiB(pid, "VmRSS").value_or(0); };

    if (!options.simArguments.isEmpty()) {
        QProcess sim;
        sim.setProcessChannelMode(QProcess::SeparateChannels);
        sim.start(QStringLiteral(GLIMMORA_DEVICE_SIM_PATH),
                  QStringList{QStringLiteral("--link"), join.toString(), QStringLiteral("--host"),
                              loopback, QStringLiteral("--json")} +
                      options.simArguments);
        const double before = rss();
        double peak = before;
        const bool finished = waitUntil(
            [&] {
                peak = std::max(peak, rss());
                return sim.state() == QProcess::NotRunning;
            },
            options.seconds * 1000);
        if (!finished) {
            sim.kill();
            sim.waitForFinished(5000);
        }
        // The figures are the last line of the output.
        const QList<QByteArray> lines = sim.readAllStandardOutput().trimmed().split('\n');
        const QJsonObject figures = QJsonDocument::fromJson(lines.last()).object();
        const QJsonObject latency = figures.value(QLatin1String("latencyMs")).toObject();
        std::printf("device-sim %s: %s\n", qPrintable(options.simArguments.join(u' ')),
                    finished ? "finished" : "stopped at the time limit");
        std::printf("  devices: %d joined, %d connected; join answers %s\n",
                    figures.value(QLatin1String("joined")).toInt(),
                    figures.value(QLatin1String("connected")).toInt(),
                    QJsonDocument(figures.value(QLatin1String("joinStatusCounts")).toObject())
                        .toJson(QJsonDocument::Compact)
                        .constData());
        std::printf("  uploads: %d sent, %d stored, %d answered; status counts %s\n",
                    figures.value(QLatin1String("uploadsSent")).toInt(),
                    figures.value(QLatin1String("stored")).toInt(),
                    figures.value(QLatin1String("uploadsAnswered")).toInt(),
                    QJsonDocument(figures.value(QLatin1String("statusCounts")).toObject())
                        .toJson(QJsonDocument::Compact)
                        .constData());
        std::printf("  %.1f MB/s; latency p50 %.0f ms, p99 %.0f ms\n",
                    figures.value(QLatin1String("megabytesPerSecond")).toDouble(),
                    latency.value(QLatin1String("p50")).toDouble(),
                    latency.value(QLatin1String("p99")).toDouble());
        std::printf("  host RSS: %.0f MiB before, peak %.0f MiB (sampled), VmHWM %.0f MiB\n",
                    before, peak, processMemoryMiB(pid, "VmHWM").value_or(0));
        return 0;
    }

    // The honest device joins and holds its socket.
    QNetworkAccessManager network;
    QUrlQuery joinQuery(join);
    joinQuery.addQueryItem(QStringLiteral("clientId"), QStringLiteral("honest"));
    join.setQuery(joinQuery);
    std::unique_ptr<QNetworkReply> joined(network.get(QNetworkRequest(join)));
    if (!waitUntil([&] { return joined->isFinished(); }, 10000)) {
        fail(QStringLiteral("join timed out"));
    }
    const Json joinAnswer = Json::parse(joined->readAll().toStdString(), nullptr, false);
    if (!joinAnswer.is_object() || !joinAnswer.contains("deviceId")) {
        fail(QStringLiteral("join refused"));
    }
    const QString deviceId = QString::fromStdString(joinAnswer["deviceId"].get<std::string>());
    const QString token = joinQuery.queryItemValue(QStringLiteral("token"));
    QWebSocket device;
    bool deviceConnected = false;
    QObject::connect(&device, &QWebSocket::textMessageReceived, [&](const QString& message) {
        deviceConnected = deviceConnected || message.contains(u"\"connected\"");
    });
    device.open(QUrl(QStringLiteral("ws://%1:%2/device?token=%3&deviceId=%4")
                         .arg(loopback)
                         .arg(port)
                         .arg(token, deviceId)));
    if (!waitUntil([&] { return deviceConnected; }, 10000)) {
        fail(QStringLiteral("the device socket did not connect"));
    }
    const double rssBefore = rss();
    const double hostCpuBefore = cpuSeconds(pid).value_or(0);
    const double selfCpuBefore = cpuSeconds(QStringLiteral("self")).value_or(0);

    // The strangers.
    const QByteArray head =
        "POST /upload?token=wrong&deviceId=ghost HTTP/1.1\r\nHost: " + loopback.toUtf8() + ':' +
        QByteArray::number(port) +
        "\r\nContent-Type: multipart/form-data; boundary=x\r\n"
        "Content-Length: " +
        QByteArray::number(options.bodyBytes) + "\r\n\r\n";
    const QByteArray slice(64 * 1024, 'b');
    const qint64 heldBack = options.bodyBytes - 1;
    std::vector<std::unique_ptr<Stranger>> strangers;
    for (int i = 0; i < options.strangers; ++i) {
        auto stranger = std::make_unique<Stranger>();
        stranger->socket = std::make_unique<QTcpSocket>();
        QTcpSocket* socket = stranger->socket.get();
        Stranger* raw = stranger.get();
        if (!socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i % 4)))) {
            fail(QStringLiteral("cannot bind 127.0.0.%1").arg(2 + i % 4));
        }
        const auto pump = [raw, socket, &slice, heldBack] {
            while (socket->state() == QAbstractSocket::ConnectedState && raw->sent < heldBack &&
                   socket->bytesToWrite() < slice.size()) {
                const qint64 take = std::min<qint64>(slice.size(), heldBack - raw->sent);
                socket->write(slice.constData(), take);
                raw->sent += take;
            }
        };
        QObject::connect(socket, &QTcpSocket::connected, socket, [raw, socket, &head, pump] {
            socket->write(head);
            raw->sinceHead.start();
            pump();
        });
        QObject::connect(socket, &QTcpSocket::bytesWritten, socket, pump);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [raw, socket] {
            if (!raw->answeredAfterMs) {
                raw->answeredAfterMs = raw->sinceHead.elapsed();
            }
            raw->answer += socket->readAll();
        });
        socket->connectToHost(loopback, port);
        strangers.push_back(std::move(stranger));
    }

    // Meanwhile the honest device uploads 2 MB photos one after another.
    const QByteArray photo = "\xff\xd8\xff" + QByteArray(2 * 1024 * 1024 - 3, 'j');
    int honestSent = 0;
    int honestStored = 0;
    int honestAnswered = 0;
    std::unique_ptr<QNetworkReply> upload;
    const auto sendUpload = [&] {
        QByteArray body;
        const auto field = [&](const char* name, const QByteArray& value) {
            body += QByteArray("--y\r\nContent-Disposition: form-data; name=\"") + name +
                    "\"\r\n\r\n" + value + "\r\n";
        };
        field("eventId", event.eventId().toUtf8());
        field("name", "Honest");
        field("message", "Hello");
        field("submissionId", "honest-" + QByteArray::number(honestSent));
        body +=
            "--y\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"p.jpg\"\r\n\r\n" +
            photo + "\r\n--y--\r\n";
        QNetworkRequest request(QUrl(QStringLiteral("http://%1:%2/upload?token=%3&deviceId=%4")
                                         .arg(loopback)
                                         .arg(port)
                                         .arg(token, deviceId)));
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArray("multipart/form-data; boundary=y"));
        request.setTransferTimeout(30000);
        upload.reset(network.post(request, body));
        ++honestSent;
    };

    QElapsedTimer clock;
    clock.start();
    double peak = rssBefore;
    bool overLimit = false;
    sendUpload();
    const auto strangersDone = [&] {
        return std::all_of(strangers.begin(), strangers.end(), [&](const auto& stranger) {
            return stranger->socket->state() == QAbstractSocket::UnconnectedState ||
                   (stranger->sent >= heldBack && stranger->socket->bytesToWrite() == 0);
        });
    };
    waitUntil(
        [&] {
            const double now = rss();
            peak = std::max(peak, now);
            if (now > options.rssLimitMiB) {
                overLimit = true;
                return true;
            }
            if (upload && upload->isFinished()) {
                const QByteArray answer = upload->readAll();
                ++honestAnswered;
                honestStored +=
                    upload->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200 &&
                    answer.contains("\"status\":\"success\"");
                upload.reset();
                if (!strangersDone()) {
                    sendUpload();
                }
            }
            // Done once every stranger has sent all it will and the honest upload is in.
            return !upload && strangersDone() && clock.elapsed() > 3000;
        },
        options.seconds * 1000);
    // Bodies may still be on their way into the host.
    if (!overLimit) {
        waitUntil(
            [&] {
                peak = std::max(peak, rss());
                return peak > options.rssLimitMiB;
            },
            2000);
        overLimit = peak > options.rssLimitMiB;
    }
    if (upload && !upload->isFinished()) {
        upload.reset();
    }

    std::vector<double> answered;
    int answered403 = 0;
    qint64 bytesSent = 0;
    for (const auto& stranger : strangers) {
        bytesSent += stranger->sent;
        if (stranger->answeredAfterMs) {
            answered.push_back(double(*stranger->answeredAfterMs));
            answered403 += stranger->answer.startsWith("HTTP/1.1 403");
        }
    }
    const double slowest =
        answered.empty() ? 0 : *std::max_element(answered.begin(), answered.end());
    std::printf("strangers: %d connections from 127.0.0.2-5, %lld-byte bodies held one byte "
                "short, %.0f MiB sent in %.1f s\n",
                options.strangers, static_cast<long long>(options.bodyBytes),
                double(bytesSent) / (1024.0 * 1024.0), double(clock.elapsed()) / 1000.0);
    std::printf("  CPU: host %.1f s, this client %.1f s\n",
                cpuSeconds(pid).value_or(0) - hostCpuBefore,
                cpuSeconds(QStringLiteral("self")).value_or(0) - selfCpuBefore);
    std::printf("  host RSS: %.0f MiB before, peak %s%.0f MiB (target below 300 MiB): %s\n",
                rssBefore, overLimit ? "above " : "", overLimit ? options.rssLimitMiB : peak,
                !overLimit && peak < 300 ? "met" : "NOT met");
    std::printf("  answered: %zu of %d (%d with 403); head to answer p50 %.0f ms, p99 %.0f ms, "
                "slowest %.0f ms (target all within 1 s): %s\n",
                answered.size(), options.strangers, answered403, percentile(answered, 0.5),
                percentile(answered, 0.99), slowest,
                int(answered.size()) == options.strangers && slowest <= 1000 ? "met" : "NOT met");
    std::printf("  honest device: %d of %d answered uploads stored: %s\n", honestStored,
                honestAnswered,
                honestStored > 0 && honestStored == honestAnswered ? "met" : "NOT met");
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    return runOffscreen("bench_uploads_strangers", run, argc, argv);
}
