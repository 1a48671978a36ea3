// Stalled and trickling uploads beside honest guests: joined devices (four uploads each) open
// uploads that declare a 16,000,000-byte body and then send nothing, or send it at 1 KB/s,
// while honest devices played by glimmora-device-sim upload photos one after another. Runs
// glimmora-host in its own process and prints the honest uploads' latency and how many were
// stored, and how soon the stalled and trickling uploads were ended.
//
//   bench_uploads_stalled [--host PATH] [--stalled N] [--trickling N] [--honest N]
//                         [--uploads N] [--size BYTES] [--seconds N]
//
// Targets: every honest photo stored, their p99 under 1 s, every stalled or trickling upload
// ended within a minute. Traffic stays on loopback: the stalled and trickling uploads come from
// 127.0.0.2 to 127.0.0.5.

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
#include <QTimer>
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
    int stalled = 150;
    int trickling = 150;
    int honest = 20;
    int uploads = 5;
    qint64 size = 2'000'000;
    int seconds = 90;
};

Options parseOptions(const QStringList& arguments) {
    Options options;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        const QString& name = arguments[i];
        const QString& value = arguments[i + 1];
        if (name == u"--host") {
            options.hostProgram = value;
        } else if (name == u"--stalled") {
            options.stalled = std::clamp(value.toInt(), 0, 1000);
        } else if (name == u"--trickling") {
            options.trickling = std::clamp(value.toInt(), 0, 1000);
        } else if (name == u"--honest") {
            options.honest = std::clamp(value.toInt(), 1, 200);
        } else if (name == u"--uploads") {
            options.uploads = std::clamp(value.toInt(), 1, 1000);
        } else if (name == u"--size") {
            options.size = std::clamp<qint64>(value.toLongLong(), 1000, 15'000'000);
        } else if (name == u"--seconds") {
            options.seconds = std::clamp(value.toInt(), 10, 600);
        } else {
            fail(QStringLiteral("unknown option %1").arg(name));
        }
    }
    return options;
}

// One upload that never completes; notes when the server answered or closed it.
struct SlowUpload {
    std::unique_ptr<QTcpSocket> socket;
    bool trickles = false;
    QElapsedTimer sinceHead;
    std::optional<qint64> endedAfterMs;
    QByteArray answer;
};

// A device that joined and holds its socket, so that its uploads pass their admission.
struct JoinedDevice {
    QString deviceId;
    std::unique_ptr<QWebSocket> socket;
    bool connected = false;
};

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
                                                      .eventName = QStringLiteral("Stalled"),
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
    const QString token = QUrlQuery(join).queryItemValue(QStringLiteral("token"));

    // The slow uploads' devices join and open their sockets.
    const int slowCount = options.stalled + options.trickling;
    const int deviceCount = (slowCount + 3) / 4;
    QNetworkAccessManager network;
    std::vector<std::unique_ptr<JoinedDevice>> devices;
    for (int i = 0; i < deviceCount; ++i) {
        QUrl url = join;
        QUrlQuery query(url);
        query.addQueryItem(QStringLiteral("clientId"), QStringLiteral("slow-%1").arg(i));
        url.setQuery(query);
        std::unique_ptr<QNetworkReply> reply(network.get(QNetworkRequest(url)));
        if (!waitUntil([&] { return reply->isFinished(); }, 10000)) {
            fail(QStringLiteral("join timed out"));
        }
        const Json answer = Json::parse(reply->readAll().toStdString(), nullptr, false);
        if (!answer.is_object() || !answer.contains("deviceId")) {
            fail(QStringLiteral("join refused"));
        }
        auto device = std::make_unique<JoinedDevice>();
        device->deviceId = QString::fromStdString(answer["deviceId"].get<std::string>());
        device->socket = std::make_unique<QWebSocket>();
        JoinedDevice* raw = device.get();
        QObject::connect(raw->socket.get(), &QWebSocket::textMessageReceived,
                         [raw](const QString& message) {
                             raw->connected = raw->connected || message.contains(u"\"connected\"");
                         });
        raw->socket->open(QUrl(QStringLiteral("ws://%1:%2/device?token=%3&deviceId=%4")
                                   .arg(loopback)
                                   .arg(port)
                                   .arg(token, raw->deviceId)));
        devices.push_back(std::move(device));
    }
    if (!waitUntil(
            [&] {
                return std::all_of(devices.begin(), devices.end(),
                                   [](const auto& device) { return device->connected; });
            },
            20000)) {
        fail(QStringLiteral("the slow uploads' device sockets did not connect"));
    }

    // The slow uploads: a head, a part header, then nothing or a kilobyte a second.
    std::vector<std::unique_ptr<SlowUpload>> slow;
    const QByteArray kilobyte(1024, 'b');
    for (int i = 0; i < slowCount; ++i) {
        auto upload = std::make_unique<SlowUpload>();
        upload->trickles = i >= options.stalled;
        upload->socket = std::make_unique<QTcpSocket>();
        QTcpSocket* socket = upload->socket.get();
        SlowUpload* raw = upload.get();
        if (!socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i % 4)))) {
            fail(QStringLiteral("cannot bind 127.0.0.%1").arg(2 + i % 4));
        }
        const QByteArray head =
            "POST /upload?token=" + token.toUtf8() +
            "&deviceId=" + devices[size_t(i / 4)]->deviceId.toUtf8() +
            " HTTP/1.1\r\nHost: " + loopback.toUtf8() + ':' + QByteArray::number(port) +
            "\r\nContent-Type: multipart/form-data; boundary=x\r\nContent-Length: 16000000\r\n\r\n"
            "--x\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"p.jpg\"\r\n\r\n";
        QObject::connect(socket, &QTcpSocket::connected, socket, [raw, socket, head] {
            socket->write(head);
            raw->sinceHead.start();
        });
        const auto ended = [raw] {
            if (!raw->endedAfterMs && raw->sinceHead.isValid()) {
                raw->endedAfterMs = raw->sinceHead.elapsed();
            }
        };
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [raw, socket, ended] {
            ended();
            raw->answer += socket->readAll();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, ended);
        socket->connectToHost(loopback, port);
        slow.push_back(std::move(upload));
    }
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        for (const auto& upload : slow) {
            if (upload->trickles && !upload->endedAfterMs &&
                upload->socket->state() == QAbstractSocket::ConnectedState) {
                upload->socket->write(kilobyte);
            }
        }
    });
    trickle.start(1000);
    QElapsedTimer sinceSlowStart;
    sinceSlowStart.start();
    // Every slow upload in place before the guests send.
    waitUntil([] { return false; }, 2000);

    QProcess sim;
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.start(QStringLiteral(GLIMMORA_DEVICE_SIM_PATH),
              {QStringLiteral("--link"), join.toString(), QStringLiteral("--host"), loopback,
               QStringLiteral("--devices"), QString::number(options.honest),
               QStringLiteral("--uploads"), QString::number(options.uploads),
               QStringLiteral("--size"), QString::number(options.size),
               QStringLiteral("--timeout-ms"), QString::number(options.seconds * 1000),
               QStringLiteral("--json")});
    if (!waitUntil([&] { return sim.state() == QProcess::NotRunning; },
                   options.seconds * 1000 + 10000)) {
        sim.kill();
        sim.waitForFinished(5000);
    }
    const QList<QByteArray> lines = sim.readAllStandardOutput().trimmed().split('\n');
    const QJsonObject figures = QJsonDocument::fromJson(lines.last()).object();
    const QJsonObject latency = figures.value(QLatin1String("latencyMs")).toObject();

    // The slow uploads are given until a minute after they began, and the run's time.
    const auto slowEnded = [&] {
        return std::all_of(slow.begin(), slow.end(),
                           [](const auto& upload) { return upload->endedAfterMs.has_value(); });
    };
    waitUntil(slowEnded, std::max<int>(0, std::max(60'000, options.seconds * 1000) -
                                              int(sinceSlowStart.elapsed())) +
                             5000);
    trickle.stop();

    const int planned = options.honest * options.uploads;
    const int stored = figures.value(QLatin1String("stored")).toInt();
    const double p99 = latency.value(QLatin1String("p99")).toDouble();
    std::printf("host %s\n", qPrintable(options.hostProgram));
    std::printf("honest: %d devices x %d photos of %lld bytes: %d stored of %d, %d answered; "
                "status counts %s\n",
                options.honest, options.uploads, static_cast<long long>(options.size), stored,
                planned, figures.value(QLatin1String("uploadsAnswered")).toInt(),
                QJsonDocument(figures.value(QLatin1String("statusCounts")).toObject())
                    .toJson(QJsonDocument::Compact)
                    .constData());
    std::printf("  latency p50 %.0f ms, p99 %.0f ms, max %.0f ms (target all stored, p99 under "
                "1 s): %s\n",
                latency.value(QLatin1String("p50")).toDouble(), p99,
                latency.value(QLatin1String("max")).toDouble(),
                stored == planned && p99 < 1000 ? "met" : "NOT met");
    for (const bool trickles : {false, true}) {
        std::vector<double> ended;
        int total = 0;
        QMap<QByteArray, int> statuses;
        for (const auto& upload : slow) {
            if (upload->trickles != trickles) {
                continue;
            }
            ++total;
            if (upload->endedAfterMs) {
                ended.push_back(double(*upload->endedAfterMs));
                const QByteArray status = upload->answer.left(upload->answer.indexOf("\r\n"));
                ++statuses[status.isEmpty() ? QByteArray("closed") : status.mid(9)];
            }
        }
        if (total == 0) {
            continue;
        }
        QStringList counts;
        for (auto it = statuses.cbegin(); it != statuses.cend(); ++it) {
            counts << QStringLiteral("%1 x%2").arg(QString::fromLatin1(it.key())).arg(it.value());
        }
        const double slowest = ended.empty() ? 0 : *std::max_element(ended.begin(), ended.end());
        std::printf("%s: %d uploads, %zu ended (%s); p50 %.1f s, slowest %.1f s (target all "
                    "within 60 s): %s\n",
                    trickles ? "trickling at 1 KB/s" : "stalled after the head", total,
                    ended.size(), counts.isEmpty() ? "none" : qPrintable(counts.join(u", ")),
                    percentile(ended, 0.5) / 1000.0, slowest / 1000.0,
                    int(ended.size()) == total && slowest <= 60'000 ? "met" : "NOT met");
    }
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    return runOffscreen("bench_uploads_stalled", run, argc, argv);
}
