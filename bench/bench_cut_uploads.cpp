// Bursts of uploads cut off midway: a joined device's phone loses the venue Wi-Fi while it sends,
// over and over. Runs glimmora-host in its own process; each round opens many uploads at once,
// lets each send part of its photo (which the host writes to the disk as it arrives), then cuts
// them all. Prints the host's resident memory before, at its peak and after the bursts have
// settled: what the host keeps of memory it no longer uses.
//
//   bench_cut_uploads [--host PATH] [--uploads N] [--rounds N] [--sent-bytes N] [--settle-ms N]

#include "base/date_time.h"
#include "base/json_values.h"
#include "bench_support.h"
#include "event/event_files.h"

#include <QCoreApplication>
#include <QDir>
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

// The defaults hold for options not given; the limits are applied in parseOptions and do not apply
// to these values.
struct Options {
    QString hostProgram = QStringLiteral(GLIMMORA_HOST_PATH);
    int uploads = 200;
    int rounds = 5;
    qint64 sentBytes = 2'000'000;
    int settleMs = 5000;
};

// Reads the arguments as pairs of name and value, starting after the program's own name. A value
// that is not a number is read as 0 and then raised to the lower limit, so "--uploads x" runs one
// upload.
Options parseOptions(const QStringList& arguments) {
    Options options;
    for (qsizetype i = 1; i + 1 < arguments.size(); i += 2) {
        const QString& name = arguments[i];
        const QString& value = arguments[i + 1];
        if (name == u"--host") {
            options.hostProgram = value;
        } else if (name == u"--uploads") {
            options.uploads = std::clamp(value.toInt(), 1, 1000);
        } else if (name == u"--rounds") {
            options.rounds = std::clamp(value.toInt(), 1, 100);
        } else if (name == u"--sent-bytes") {
            // The upper limit stays below the 15,000,000 bytes each request declares, with ample
            // room for the form fields, so no upload can complete before it is cut.
            options.sentBytes = std::clamp<qint64>(value.toLongLong(), 1024, 14'000'000);
        } else if (name == u"--settle-ms") {
            options.settleMs = std::clamp(value.toInt(), 0, 120'000);
        } else {
            fail(QStringLiteral("unknown option %1").arg(name));
        }
    }
    return options;
}

// Starts the host on a fresh event, joins one device and keeps its socket open, then runs the
// bursts against that device. Memory is sampled inside the waiting conditions, so the peak is
// followed without a second thread.
int run(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(app.arguments());

    QTemporaryDir root;
    qputenv("APPDATA", QDir(root.path()).filePath(QStringLiteral("appdata")).toUtf8());
    const EventModel event = EventFiles::createEvent({.eventDate = DateTime::nowLocal(),
                                                      .eventName = QStringLiteral("Cut"),
                                                      .saveLocation = root.path()});
    // The port is chosen here and passed to the host, so the device socket and the raw upload
    // sockets can use the same number without reading it from the join link.
    const quint16 port = freeLoopbackPort();
    QProcess host;
    host.setProcessChannelMode(QProcess::SeparateChannels);
    host.setStandardErrorFile(QProcess::nullDevice());
    host.start(options.hostProgram,
               {event.eventFolderPath(), QStringLiteral("--port"), QString::number(port)});
    // This proves only that the process runs. Whether it is ready shows in the join link awaited
    // below.
    if (!host.waitForStarted(10000)) {
        fail(QStringLiteral("the host did not start: %1").arg(host.errorString()));
    }
    // Stops the host whenever run is left by a return or an exception. It is declared after the
    // process and the temporary folder, so its destructor runs before theirs and the folder is
    // deleted with no host writing to it.
    struct Stop {
        QProcess& process;
        ~Stop() {
            process.kill();
            process.waitForFinished(5000);
        }
    } stop{host};
    // Waits for a whole line rather than for the first bytes, so the link cannot be read half
    // written.
    if (!waitUntil([&] { return host.canReadLine(); }, 20000)) {
        fail(QStringLiteral("the host printed no join link"));
    }
    QUrl join(QString::fromUtf8(host.readLine().trimmed()));
    // Only the host part of the link is replaced; its path, port and query, and with them the
    // token, stay as printed.
    join.setHost(loopback);
    const QString pid = QString::number(host.processId());
    // Reads the current value at each call. A reading that fails counts as 0, which cannot raise
    // the peak.
    const auto rss = [&] { return processMemoryMiB(pid, "VmRSS").value_or(0); };

    QNetworkAccessManager network;
    std::unique_ptr<QNetworkReply> joined(network.get(QNetworkRequest(join)));
    if (!waitUntil([&] { return joined->isFinished(); }, 10000)) {
        fail(QStringLiteral("join timed out"));
    }
    const Json answer = parseJson(joined->readAll());
    const QString deviceId = jsonText(jsonMember(answer, "deviceId"));
    const QString token = QUrlQuery(join).queryItemValue(QStringLiteral("token"));
    QWebSocket device;
    bool connected = false;
    // The wait ends with the first text message from the host, which can come only after the
    // WebSocket handshake is complete.
    QObject::connect(&device, &QWebSocket::textMessageReceived, [&] { connected = true; });
    device.open(QUrl(QStringLiteral("ws://%1:%2/device?token=%3&deviceId=%4")
                         .arg(loopback)
                         .arg(port)
                         .arg(token, deviceId)));
    if (!waitUntil([&] { return connected; }, 10000)) {
        fail(QStringLiteral("the device socket did not connect"));
    }

    const QByteArray boundary = "----bench-cut-boundary";
    const auto field = [&](const char* name, const QString& value) {
        return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name +
               "\"\r\n\r\n" + value.toUtf8() + "\r\n";
    };
    // Three leading bytes come on top of the requested amount, so the default sends 2,000,003
    // bytes of photo. One copy is shared by the uploads of all rounds.
    const QByteArray photo = "\xff\xd8\xff" + QByteArray(options.sentBytes, 'p');
    // The body length each request announces. Far fewer bytes are sent, so from the host's point
    // of view each upload is still under way when it is cut.
    const qint64 declared = 15'000'000;
    std::printf("Cut uploads: %d rounds of %d uploads at once, each cut after %lld bytes of a "
                "%lld-byte body, host %s\n",
                options.rounds, options.uploads, options.sentBytes, declared,
                qPrintable(options.hostProgram));
    // Read after the device has joined and before the first burst; the peak starts from the same
    // figure.
    const double before = rss();
    double peak = before;
    for (int round = 0; round < options.rounds; ++round) {
        // The sockets belong to one round and are destroyed at its end, so each burst opens new
        // connections.
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        for (int i = 0; i < options.uploads; ++i) {
            auto socket = std::make_unique<QTcpSocket>();
            // All uploads use the one joined device and its token. The submissionId holds round
            // and index, as in cut-0-17, and so differs in each upload.
            const QByteArray head =
                "POST /upload?token=" + token.toUtf8() + "&deviceId=" + deviceId.toUtf8() +
                " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; boundary=" +
                boundary + "\r\nContent-Length: " + QByteArray::number(declared) + "\r\n\r\n" +
                field("eventId", event.eventId()) + field("name", "Guest") +
                field("message", "Hello") +
                field("submissionId", QStringLiteral("cut-%1-%2").arg(round).arg(i)) + "--" +
                boundary + "\r\nContent-Disposition: form-data; name=\"photo\"\r\n\r\n";
            QTcpSocket* raw = socket.get();
            // The header is captured by value because it ends with this pass of the loop, while
            // the photo lives until run returns and can be used by reference.
            QObject::connect(raw, &QTcpSocket::connected, [raw, head, &photo] {
                raw->write(head);
                raw->write(photo);
            });
            raw->connectToHost(loopback, port);
            sockets.push_back(std::move(socket));
        }
        // Until every upload has handed its bytes over, and the host has had a moment with them.
        waitUntil(
            [&] {
                peak = std::max(peak, rss());
                return std::all_of(sockets.begin(), sockets.end(),
                                   [](const auto& socket) { return socket->bytesToWrite() == 0; });
            },
            60'000);
        // The condition never holds, so this is a plain pause of half a second that samples the
        // memory at each check.
        waitUntil(
            [&] {
                peak = std::max(peak, rss());
                return false;
            },
            500);
        for (auto& socket : sockets) {
            // Abort closes the connection at once and discards what is still unsent; a normal
            // disconnect would first try to deliver the rest and so would not be a cut.
            socket->abort();
        }
    }
    // The host may still be clearing up after the last cut, so samples taken while it settles can
    // raise the peak as well.
    waitUntil(
        [&] {
            peak = std::max(peak, rss());
            return false;
        },
        options.settleMs);
    // Looks for what the cut uploads left behind in the event's Photos folder. Subfolders are not
    // listed, nor are hidden files, because the filter does not ask for them.
    const QStringList left = QDir(QDir(event.eventFolderPath()).filePath(QStringLiteral("Photos")))
                                 .entryList(QDir::Files);
    std::printf("host RSS: %.0f MiB before, peak %.0f MiB, %.0f MiB %d ms after the last burst; "
                "files left in Photos: %lld\n",
                before, peak, rss(), options.settleMs, qint64(left.size()));
    // The figures are printed without being judged: this code is returned whatever the memory or
    // the number of files left.
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    return runOffscreen("bench_cut_uploads", run, argc, argv);
}
