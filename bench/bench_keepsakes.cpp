// The guests' keepsakes against a real server on its own thread, over loopback: the time from a
// stored photo's answer to its "keepsake_ready" at a steady pace (10 photos a minute unless told
// otherwise), the time until the last of a burst of 50 at once, and the export of 200 photos with
// the keepsakes in the display cache against one without.
//   bench_keepsakes [steady photos] [interval ms] [burst] [export photos]

#include "base/app_paths.h"
#include "base/json_values.h"
#include "bench_pictures.h"
#include "bench_support.h"
#include "design/design_fonts.h"
#include "event/event_files.h"
#include "event/event_folder_names.h"
#include "export/display_photo_renderer.h"
#include "export/event_export_service.h"
#include "server/event_configuration.h"
#include "server/local_event_server.h"
#include "server/server_thread.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QWebSocket>

#include <memory>

using namespace glimmora;
using namespace glimmora::bench;

namespace {

// Lets plain code wait for a coroutine's result. T cannot be void, because the value is stored in
// an optional; the optional also spares T a default constructor.
template <typename T> T await(QCoro::Task<T> task) {
    std::optional<T> result;
    std::exception_ptr error;
    // Everything is captured by reference, so the lambda must be a named local that is still there
    // when the coroutine resumes.
    auto run = [&]() -> QCoro::Task<> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            // Kept and rethrown below in the caller's context; left in here it would end in the
            // discarded outer task and the wait would never see it.
            error = std::current_exception();
        }
    };
    run();
    if (!waitUntil([&] { return result.has_value() || error; }, 600000)) {
        fail(QStringLiteral("timed out"));
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*result);
}

// The socket sits behind a pointer because a QWebSocket cannot be moved, while devices are moved
// into a vector that grows. Its address stays the same throughout.
struct Device {
    QString id;
    std::unique_ptr<QWebSocket> socket;
};

// Plays all the guests from one thread. Call join() first, since it supplies the devices and
// starts the clock, then upload(), then wait on allReady() before reading latencies() or
// lastReady(). Answers and keepsakes are matched by submission id, so an id must not be used
// twice.
class Guests {
public:
    Guests(int port, QString token, QString eventId)
        : m_port(port), m_token(std::move(token)), m_eventId(std::move(eventId)) {}

    void join(int count, const QString& joinQuery) {
        for (int i = 0; i < count; ++i) {
            std::unique_ptr<QNetworkReply> reply(m_network.get(QNetworkRequest(url(joinQuery))));
            waitUntil([&] { return reply->isFinished(); }, 10000);
            Device device;
            device.id = QString::fromStdString(
                parseJson(reply->readAll()).value("deviceId", std::string()));
            device.socket = std::make_unique<QWebSocket>();
            // The handler and the wait below use this raw pointer, which stays valid after the
            // device is moved into the list.
            QWebSocket* socket = device.socket.get();
            // The handler holds this, so the object must stay where it is while its sockets are
            // open.
            QObject::connect(socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
                const Json message = parseJson(text.toUtf8());
                if (message.value("type", "") == "keepsake_ready") {
                    m_ready.insert(QString::fromStdString(message.value("submissionId", "")),
                                   m_clock.nsecsElapsed() / 1e6);
                }
            });
            socket->open(url(QStringLiteral("/device?token=%1&deviceId=%2").arg(m_token, device.id),
                             QStringLiteral("ws")));
            // Each device is connected before the next one joins, so no photo is sent while a
            // guest's socket is still opening.
            if (!waitUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; },
                           10000)) {
                fail(QStringLiteral("a device socket did not open"));
            }
            m_devices.push_back(std::move(device));
        }
        // Started only after the last device has joined: time 0 is when the first steady photo is
        // due, and joining does not eat into the schedule.
        m_clock.start();
    }

    // Sends one photo; the answer's time is noted when it comes.
    void upload(const QString& submissionId, const QByteArray& jpeg) {
        // Devices take turns, and the count runs on through all phases: with 10 devices, photos 0,
        // 10 and 20 come from the first. At least one device must have joined, or the remainder
        // would divide by zero.
        const Device& device = m_devices.at(m_sent++ % m_devices.size());
        // The header names the boundary as it stands; in the body each use has two more dashes in
        // front, and the last one two behind to close the form.
        const QByteArray boundary = "----glimmora-bench";
        const auto part = [&](const char* field, const QString& value) {
            return "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + field +
                   "\"\r\n\r\n" + value.toUtf8() + "\r\n";
        };
        QByteArray body = part("eventId", m_eventId) + part("name", "Guest " + submissionId) +
                          part("message", QStringLiteral("What a night")) +
                          part("submissionId", submissionId);
        body += "--" + boundary +
                "\r\nContent-Disposition: form-data; name=\"photo\"; filename=\"p.jpg\"\r\n"
                "Content-Type: image/jpeg\r\n\r\n" +
                jpeg + "\r\n--" + boundary + "--\r\n";
        QNetworkRequest request(
            url(QStringLiteral("/upload?token=%1&deviceId=%2").arg(m_token, device.id)));
        request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
        // Returns before anything is sent, so the caller can queue a whole burst. The answer is
        // handled later, when the event loop runs.
        QNetworkReply* reply = m_network.post(request, body);
        QObject::connect(reply, &QNetworkReply::finished, [this, reply, submissionId] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Any status but 200 is printed, yet the answer's time is still noted below.
            // allReady() goes on waiting for that photo's keepsake too.
            if (status != 200) {
                std::fprintf(stderr, "upload %s: %d %s\n", qPrintable(submissionId), status,
                             reply->readAll().constData());
            }
            m_stored.insert(submissionId, m_clock.nsecsElapsed() / 1e6);
            reply->deleteLater();
        });
    }

    double now() const { return m_clock.nsecsElapsed() / 1e6; }
    // Both maps are checked because the answer and the message travel over different connections
    // and can arrive in either order. An empty list is ready at once.
    bool allReady(const QStringList& ids) const {
        return std::all_of(ids.begin(), ids.end(), [&](const QString& id) {
            return m_ready.contains(id) && m_stored.contains(id);
        });
    }
    // From each photo's answer to its keepsake, sorted.
    std::vector<double> latencies(const QStringList& ids) const {
        std::vector<double> values;
        for (const QString& id : ids) {
            // A keepsake can be announced before the upload's answer is handled: ready at 115 ms
            // and answered at 120 ms would give -5, which counts as 0.
            values.push_back(std::max(0.0, m_ready.value(id) - m_stored.value(id)));
        }
        std::sort(values.begin(), values.end());
        return values;
    }
    // An id without a keepsake counts as 0 and drops out of the maximum unnoticed, so the figure
    // holds only once allReady() is true.
    double lastReady(const QStringList& ids) const {
        double last = 0;
        for (const QString& id : ids) {
            last = std::max(last, m_ready.value(id));
        }
        return last;
    }

private:
    QUrl url(const QString& pathAndQuery, const QString& scheme = QStringLiteral("http")) const {
        // The path is filled in last, so a percent sign inside it is not taken for another place
        // marker.
        return QUrl(
            QStringLiteral("%1://127.0.0.1:%2%3").arg(scheme).arg(m_port).arg(pathAndQuery));
    }

    int m_port;
    QString m_token;
    QString m_eventId;
    QNetworkAccessManager m_network;
    std::vector<Device> m_devices;
    int m_sent = 0;
    QElapsedTimer m_clock;
    // Both maps go from submission id to milliseconds on m_clock, which is what lets them be
    // subtracted from each other.
    QHash<QString, double> m_stored;
    QHash<QString, double> m_ready;
};

// Takes the nearest rank without interpolating; the values must be sorted and share must be above
// 0. For 10 values, 0.5 gives ceil(5) - 1 = 4, the fifth value, and 0.95 gives ceil(9.5) - 1 = 9,
// the largest. So with few photos p95 equals the maximum.
double percentile(const std::vector<double>& sorted, double share) {
    if (sorted.empty()) {
        return 0;
    }
    const auto index = static_cast<size_t>(std::ceil(share * double(sorted.size())) - 1);
    return sorted.at(std::min(index, sorted.size() - 1));
}

// The prefix keeps the phases apart in the shared maps: "steady-0" and "burst-0" are different
// photos.
QStringList ids(const QString& prefix, int count) {
    QStringList list;
    for (int i = 0; i < count; ++i) {
        list.append(QStringLiteral("%1-%2").arg(prefix).arg(i));
    }
    return list;
}

// Each call makes its own service, so the warm run leaves nothing in that object for the cold one.
double exportSeconds(const EventModel& event, const QString& destination,
                     EventExportResult& result) {
    EventExportService service;
    QElapsedTimer clock;
    clock.start();
    result = await(service.exportEvent(destination, event, {}));
    return clock.nsecsElapsed() / 1e9;
}

int run(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    DesignFonts::registerBundled();
    const QStringList args = app.arguments();
    const int steady = args.size() > 1 ? args.at(1).toInt() : 10;
    const int intervalMs = args.size() > 2 ? args.at(2).toInt() : 6000;
    const int burst = args.size() > 3 ? args.at(3).toInt() : 50;
    const int exportPhotos = args.size() > 4 ? args.at(4).toInt() : 200;

    QTemporaryDir dir;
    qputenv("APPDATA", dir.filePath("appdata").toUtf8());
    // A frame with a round window and a heart-shaped photo: every layer of a real design.
    QImage frame(1200, 1400, QImage::Format_ARGB32);
    frame.fill(QColor(120, 40, 160));
    {
        QPainter painter(&frame);
        // Clear mode erases instead of painting, which cuts a transparent circle into the frame;
        // this needs the image's alpha channel. The circle is 1000 pixels wide, with 100 left at
        // each side and 200 above and below.
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.drawEllipse(QRectF(100, 200, 1000, 1000));
    }
    const QString framePath = dir.filePath("frame.png");
    // Saved after the block has ended the painter, and before the event is created with this path.
    frame.save(framePath);
    EventDesign::Fields design;
    design.selectedShape = QStringLiteral("Heart");
    design.framePath = framePath;
    const EventModel event = EventFiles::createEvent({.design = EventDesign(design),
                                                      .eventDate = DateTime::nowLocal(),
                                                      .eventName = QStringLiteral("Bench Gala"),
                                                      .saveLocation = dir.filePath("events")});
    std::vector<QByteArray> photos;
    // Four different pictures are used in turn, so neighbouring uploads never carry the same
    // bytes, and the cost of drawing them is paid before any timing.
    for (quint32 seed = 1; seed <= 4; ++seed) {
        photos.push_back(phoneLikeJpeg(QSize(4032, 3024), seed, 85));
    }
    std::printf("photos: 12-megapixel JPEGs of %.1f MB; render threads: %d; cores: %d\n",
                photos.front().size() / 1e6, KeepsakeQueue::defaultRenderThreads,
                QThread::idealThreadCount());

    auto server = std::make_unique<LocalEventServer>(freeLoopbackPort());
    // Set while this thread still owns the server; after the move into ServerThread the server is
    // reached only through thread.call().
    server->setKeepsakeRenderer(
        [](const EventModel& model, const QString& photoFile, const GuestExportRecord& record) {
            return DisplayPhotoRenderer::render(model, photoFile, record);
        });
    ServerThread thread(std::move(server));
    // Hands back plain strings, so the guests never touch the server object. Token and event id
    // are read after start() has been awaited, and the caller takes the list by position: port,
    // token, join query.
    const auto configure = [configuration = EventConfiguration::of(event)](
                               LocalEventServer& s) -> QCoro::Task<QStringList> {
        s.configureEvent(configuration);
        co_await s.start();
        co_return QStringList{QString::number(s.port()), *s.token(),
                              QStringLiteral("/join?eventId=%1&generation=%2&token=%3&v=1")
                                  .arg(*s.eventId())
                                  .arg(s.session().generation())
                                  .arg(*s.token())};
    };
    const QStringList served = await(thread.call(configure));
    Guests guests(served.at(0).toInt(), served.at(1), event.eventId());
    guests.join(10, served.at(2));

    const QStringList steadyIds = ids(QStringLiteral("steady"), steady);
    for (int i = 0; i < steady; ++i) {
        // Due times are counted from the clock's start and not from the previous photo, so small
        // delays do not add up: at 6000 ms, photo 3 is due at 18000 ms. If the wait runs out, the
        // photo is sent anyway.
        const double due = i * double(intervalMs);
        waitUntil([&] { return guests.now() >= due; }, intervalMs + 1000);
        guests.upload(steadyIds.at(i), photos.at(i % photos.size()));
    }
    if (!waitUntil([&] { return guests.allReady(steadyIds); }, 600000)) {
        fail(QStringLiteral("steady keepsakes did not all come"));
    }
    const std::vector<double> steadyTimes = guests.latencies(steadyIds);
    std::printf("steady, %d photos %d ms apart (%.1f a minute): keepsake after the answer p50 "
                "%.0f ms, p95 %.0f ms, max %.0f ms\n",
                steady, intervalMs, 60000.0 / intervalMs, percentile(steadyTimes, 0.5),
                percentile(steadyTimes, 0.95), steadyTimes.back());

    const QStringList burstIds = ids(QStringLiteral("burst"), burst);
    // The steady keepsakes have all come by now, so the burst does not queue behind them. The
    // clock has been running since join(), hence the start is noted here and subtracted later.
    const double burstStart = guests.now();
    for (int i = 0; i < burst; ++i) {
        guests.upload(burstIds.at(i), photos.at(i % photos.size()));
    }
    if (!waitUntil([&] { return guests.allReady(burstIds); }, 600000)) {
        fail(QStringLiteral("burst keepsakes did not all come"));
    }
    const std::vector<double> burstTimes = guests.latencies(burstIds);
    // The memory peak covers the whole process from its start, with the test pictures, the guests
    // and the server together; -1 means it could not be read.
    std::printf("burst of %d at once: last keepsake %.1f s after the burst began; after each "
                "answer p50 %.0f ms, p95 %.0f ms; peak memory %.0f MiB\n",
                burst, (guests.lastReady(burstIds) - burstStart) / 1000.0,
                percentile(burstTimes, 0.5), percentile(burstTimes, 0.95),
                processMemoryMiB(QStringLiteral("self"), "VmHWM").value_or(-1));

    // Tops the event up to the wanted size: 200 - 10 - 50 leaves 140 by default. If the earlier
    // phases already sent enough, nothing is added, the wait below ends at once and the export
    // covers what is there.
    const int more = std::max(0, exportPhotos - steady - burst);
    const QStringList moreIds = ids(QStringLiteral("more"), more);
    for (int i = 0; i < more; ++i) {
        guests.upload(moreIds.at(i), photos.at(i % photos.size()));
    }
    // The warm export must not begin while keepsakes are still being drawn, or it would compete
    // with them and find fewer to copy.
    if (!waitUntil([&] { return guests.allReady(moreIds); }, 1200000)) {
        fail(QStringLiteral("the export's keepsakes did not all come"));
    }
    EventExportResult warm;
    // The warm run has to come first, because the cache is deleted right after it. The cold run
    // gets its own destination, so it cannot meet files the warm one wrote.
    const double warmSeconds = exportSeconds(event, dir.filePath("warm"), warm);
    QDir(joinPath(event.eventFolderPath(), EventFolderNames::displayCacheFolder))
        .removeRecursively();
    EventExportResult cold;
    const double coldSeconds = exportSeconds(event, dir.filePath("cold"), cold);
    // The lower bound on the warm time keeps the ratio from dividing by zero.
    std::printf("export of %d photos: warm cache %.1f s (%d copied, %d drawn), cold %.1f s (%d "
                "drawn): %.1fx\n",
                warm.reused + warm.rendered, warmSeconds, warm.reused, warm.rendered, coldSeconds,
                cold.rendered, coldSeconds / std::max(warmSeconds, 1e-9));
    // Stops the server through its thread and waits for it before the locals here are destroyed.
    // The returned true only gives await() a value to hold.
    await(thread.call([](LocalEventServer& s) -> QCoro::Task<bool> {
        co_await s.stop();
        co_return true;
    }));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return runOffscreen("bench_keepsakes", run, argc, argv);
}
