#include "base/app_paths.h"
#include "event/display_photo_cache.h"
#include "event/event_files.h"
#include "event/photo_moderation.h"
#include "export/display_photo_renderer.h"
#include "server/local_event_server.h"
#include "support/design_fixtures.h"
#include "support/server_test_client.h"
#include "support/test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>

using namespace glimmora;
using test::ServerTestClient;
using test::TestDeviceSocket;

namespace {

Json parsed(const QString& text) {
    return Json::parse(text.toStdString());
}

QString deviceIdOf(const test::HttpResult& join) {
    return QString::fromStdString(
        Json::parse(join.body.toStdString())["deviceId"].get<std::string>());
}

} // namespace

// A guest's photo, stored over loopback by a real client: its keepsake, the photo's status on
// the phone, and who may fetch what.
class TestKeepsakes : public QObject {
    Q_OBJECT

    QTemporaryDir m_appData;
    QTemporaryDir m_dir;
    EventModel m_event;
    std::unique_ptr<LocalEventServer> m_server;
    std::unique_ptr<ServerTestClient> m_client;
    std::shared_ptr<std::atomic<int>> m_renders;

    QString join() {
        const QString query = QStringLiteral("/join?eventId=%1&generation=%2&token=%3&v=1")
                                  .arg(*m_server->eventId())
                                  .arg(m_server->session().generation())
                                  .arg(*m_server->token());
        return deviceIdOf(m_client->get(query));
    }

    QString keepsakePath(const QString& deviceId, const QString& submissionId) const {
        return QStringLiteral("/keepsake?token=%1&deviceId=%2&submissionId=%3")
            .arg(*m_server->token(), deviceId, submissionId);
    }

    // The first message of `type` about the submission, within the wait.
    static std::optional<Json> waitForMessage(TestDeviceSocket& device, const QString& type,
                                              const QString& submissionId, int ms = 10000,
                                              qsizetype from = 0) {
        std::optional<Json> found;
        (void)QTest::qWaitFor(
            [&] {
                for (qsizetype i = from; i < device.messages.size(); ++i) {
                    const Json message = parsed(device.messages.at(i));
                    if (message.value("type", "") == type.toStdString() &&
                        message.value("submissionId", "") == submissionId.toStdString()) {
                        found = message;
                        return true;
                    }
                }
                return false;
            },
            ms);
        return found;
    }

    QByteArray freshRender(const QString& submissionId) const {
        const EventModel event = EventFiles::loadEvent(m_event.eventFolderPath());
        const std::optional<PhotoRecord> record = PhotoRecord::readFile(
            joinPath(m_event.eventFolderPath(), "Photos", "photo_" + submissionId + ".json"));
        return DisplayPhotoRenderer::render(
            event, joinPath(m_event.eventFolderPath(), "Photos", record->photoFileName),
            GuestExportRecord::of(*record));
    }

    QByteArray scene() const { return test::encode(test::scenePhoto(640, 480), "jpeg"); }

private slots:
    void init() {
        qputenv("APPDATA", m_appData.path().toUtf8());
        m_dir = QTemporaryDir();
        EventDesign::Fields design;
        design.selectedShape = QStringLiteral("Heart");
        m_event = EventFiles::createEvent({.design = EventDesign(design),
                                           .eventDate = DateTime::nowLocal(),
                                           .eventName = QStringLiteral("Spring Gala"),
                                           .saveLocation = joinPath(m_dir.path(), "events")});
        m_renders = std::make_shared<std::atomic<int>>(0);
        m_server = std::make_unique<LocalEventServer>(0);
        m_server->setKeepsakeRenderer([renders = m_renders](const EventModel& event,
                                                            const QString& photoFile,
                                                            const GuestExportRecord& record) {
            ++*renders;
            return DisplayPhotoRenderer::render(event, photoFile, record);
        });
        EventConfiguration configuration = EventConfiguration::of(m_event);
        m_server->configureEvent(configuration);
        test::wait(m_server->start());
        m_client = std::make_unique<ServerTestClient>(m_server->port());
    }

    void cleanup() {
        test::wait(m_server->stop());
        m_server.reset();
        m_client.reset();
    }

    void theSenderGetsTheExportsDisplayPhoto() {
        const QString deviceId = join();
        TestDeviceSocket device(m_server->port(), *m_server->token(), deviceId);
        QVERIFY(device.waitConnected());
        const test::HttpResult upload = m_client->upload(
            *m_server->token(), deviceId, m_event.eventId(), "Ada", "Hello", scene());
        QCOMPARE(upload.status, 200);
        // The answer keeps its shape; what follows comes over the socket.
        QVERIFY(!upload.body.contains("keepsake"));

        const std::optional<Json> status = waitForMessage(device, "photo_status", "road-1");
        QVERIFY(status);
        QCOMPARE(QString::fromStdString(status->dump()),
                 R"({"type":"photo_status","submissionId":"road-1","status":"on_the_wall"})");
        const std::optional<Json> ready = waitForMessage(device, "keepsake_ready", "road-1");
        QVERIFY(ready);
        QCOMPARE(QString::fromStdString(ready->dump()),
                 R"({"type":"keepsake_ready","submissionId":"road-1"})");

        const test::HttpResult keepsake = m_client->get(keepsakePath(deviceId, "road-1"));
        QCOMPARE(keepsake.status, 200);
        QCOMPARE(keepsake.contentType, "image/png");
        QCOMPARE(keepsake.cacheControl, "no-store");
        QCOMPARE(keepsake.body, freshRender("road-1"));
        QCOMPARE(QImage::fromData(keepsake.body).size(), QSize(1000, 1600));
        QCOMPARE(m_renders->load(), 1);
        // In the event folder's cache, outside the guests' photos.
        QCOMPARE(QDir(joinPath(m_event.eventFolderPath(), ".glimmora_display_cache"))
                     .entryList(QDir::Files)
                     .size(),
                 1);
    }

    void nobodyElseFindsIt_data() {
        QTest::addColumn<QString>("who");
        QTest::newRow("another device") << "other";
        QTest::newRow("a submission never sent") << "unsent";
        QTest::newRow("a wrong token") << "token";
        QTest::newRow("no device id") << "nodevice";
        QTest::newRow("a path outside the photos") << "traversal";
    }
    void nobodyElseFindsIt() {
        QFETCH(QString, who);
        const QString sender = join();
        const QString other = join();
        TestDeviceSocket device(m_server->port(), *m_server->token(), sender);
        QVERIFY(device.waitConnected());
        QCOMPARE(
            m_client->upload(*m_server->token(), sender, m_event.eventId(), "Ada", "Hi", scene())
                .status,
            200);
        QVERIFY(waitForMessage(device, "keepsake_ready", "road-1"));
        QCOMPARE(m_client->get(keepsakePath(sender, "road-1")).status, 200);

        QString path;
        if (who == "other") {
            path = keepsakePath(other, "road-1");
        } else if (who == "unsent") {
            path = keepsakePath(sender, "road-2");
        } else if (who == "token") {
            path =
                QStringLiteral("/keepsake?token=nope&deviceId=%1&submissionId=road-1").arg(sender);
        } else if (who == "nodevice") {
            path = QStringLiteral("/keepsake?token=%1&submissionId=road-1").arg(*m_server->token());
        } else {
            path = keepsakePath(sender, "../event");
        }
        const test::HttpResult answer = m_client->get(path);
        QCOMPARE(answer.status, 404);
        QCOMPARE(answer.body, "Keepsake not found");
        QCOMPARE(m_client->request("POST", keepsakePath(sender, "road-1")).status, 405);
    }

    void whileRenderingTheSenderIsToldToWait() {
        auto gate = std::make_shared<std::atomic<bool>>(false);
        // A failed check must not leave a render waiting as the server closes.
        const auto release = qScopeGuard([gate] { *gate = true; });
        m_server->setKeepsakeRenderer([gate](const EventModel& event, const QString& photoFile,
                                             const GuestExportRecord& record) {
            while (!*gate) {
                QThread::msleep(5);
            }
            return DisplayPhotoRenderer::render(event, photoFile, record);
        });
        const QString deviceId = join();
        TestDeviceSocket device(m_server->port(), *m_server->token(), deviceId);
        QVERIFY(device.waitConnected());
        QCOMPARE(
            m_client->upload(*m_server->token(), deviceId, m_event.eventId(), "Ada", "Hi", scene())
                .status,
            200);
        const test::HttpResult waiting = m_client->get(keepsakePath(deviceId, "road-1"));
        QCOMPARE(waiting.status, 202);
        QCOMPARE(waiting.body, R"({"status":"rendering"})");
        *gate = true;
        QVERIFY(waitForMessage(device, "keepsake_ready", "road-1"));
        QCOMPARE(m_client->get(keepsakePath(deviceId, "road-1")).status, 200);
    }

    // A burst is drawn two at a time, every photo of it in the end.
    void aBurstIsDrawnAFewAtATime() {
        auto running = std::make_shared<std::atomic<int>>(0);
        auto most = std::make_shared<std::atomic<int>>(0);
        // Held until the whole burst is in, so the backlog is full when the renders start.
        auto gate = std::make_shared<std::atomic<bool>>(false);
        // A failed check must not leave a render waiting as the server closes.
        const auto release = qScopeGuard([gate] { *gate = true; });
        m_server->setKeepsakeRenderer([running, most, gate](const EventModel& event,
                                                            const QString& photoFile,
                                                            const GuestExportRecord& record) {
            const int now = ++*running;
            int seen = most->load();
            while (now > seen && !most->compare_exchange_weak(seen, now)) {
            }
            while (!*gate) {
                QThread::msleep(5);
            }
            QThread::msleep(20);
            QByteArray png = DisplayPhotoRenderer::render(event, photoFile, record);
            --*running;
            return png;
        });
        const QString deviceId = join();
        TestDeviceSocket device(m_server->port(), *m_server->token(), deviceId);
        QVERIFY(device.waitConnected());
        constexpr int burst = 8;
        for (int i = 0; i < burst; ++i) {
            QCOMPARE(
                m_client
                    ->upload(*m_server->token(), deviceId, m_event.eventId(), "Ada", "Hi", scene())
                    .status,
                200);
        }
        *gate = true;
        for (int i = 1; i <= burst; ++i) {
            QVERIFY(waitForMessage(device, "keepsake_ready", QStringLiteral("road-%1").arg(i)));
        }
        QCOMPARE(most->load(), KeepsakeQueue::defaultRenderThreads);
    }

    void aDesignChangeMakesItAgain() {
        const QString deviceId = join();
        TestDeviceSocket device(m_server->port(), *m_server->token(), deviceId);
        QVERIFY(device.waitConnected());
        QCOMPARE(
            m_client->upload(*m_server->token(), deviceId, m_event.eventId(), "Ada", "Hi", scene())
                .status,
            200);
        QVERIFY(waitForMessage(device, "keepsake_ready", "road-1"));
        const QByteArray before = m_client->get(keepsakePath(deviceId, "road-1")).body;

        EventDesign::Fields fields = m_event.design().fields();
        fields.selectedShape = QStringLiteral("Circle");
        fields.nameYAdjustment = -10;
        EventFiles::saveEvent(m_event.copyWith({.design = EventDesign(fields)}));
        // Stale now: made again when asked.
        QCOMPARE(m_client->get(keepsakePath(deviceId, "road-1")).status, 202);
        QVERIFY(QTest::qWaitFor([&] { return m_renders->load() == 2; }, 10000));
        test::HttpResult after;
        QVERIFY(QTest::qWaitFor(
            [&] {
                after = m_client->get(keepsakePath(deviceId, "road-1"));
                return after.status == 200;
            },
            10000));
        QVERIFY(after.body != before);
        QCOMPARE(after.body, freshRender("road-1"));
        // The old design's picture is gone.
        QCOMPARE(QDir(joinPath(m_event.eventFolderPath(), ".glimmora_display_cache"))
                     .entryList(QDir::Files)
                     .size(),
                 1);
    }

    void statusFollowsModeration() {
        const QString deviceId = join();
        const QString otherId = join();
        TestDeviceSocket device(m_server->port(), *m_server->token(), deviceId);
        TestDeviceSocket other(m_server->port(), *m_server->token(), otherId);
        QVERIFY(device.waitConnected());
        QVERIFY(other.waitConnected());
        QCOMPARE(
            m_client->upload(*m_server->token(), deviceId, m_event.eventId(), "Ada", "Hi", scene())
                .status,
            200);
        QVERIFY(waitForMessage(device, "photo_status", "road-1"));
        const QString folder = m_event.eventFolderPath();

        struct Step {
            PhotoModerationState state;
            const char* status;
        };
        PhotoModerationState hidden;
        hidden.hidden = {"photo_road-1.jpg"};
        PhotoModerationState waiting;
        waiting.approvalRequired = true;
        PhotoModerationState approved = waiting;
        approved.approved = {"photo_road-1.jpg"};
        for (const Step& step : {Step{hidden, "not_shown"}, Step{waiting, "waiting_for_approval"},
                                 Step{approved, "on_the_wall"}}) {
            const qsizetype seen = device.messages.size();
            PhotoModeration::write(folder, step.state);
            QElapsedTimer clock;
            clock.start();
            m_server->moderationChanged();
            const std::optional<Json> message =
                waitForMessage(device, "photo_status", "road-1", 1000, seen);
            QVERIFY2(message, step.status);
            QVERIFY(clock.elapsed() < 1000);
            QCOMPARE(message->value("status", ""), std::string(step.status));
        }
        // Only the sender hears of its photo; an unchanged status is not told again.
        const qsizetype seen = device.messages.size();
        m_server->moderationChanged();
        QTest::qWait(200);
        // Its keepsake may be told meanwhile; its status is not told again.
        QVERIFY(std::none_of(device.messages.begin() + seen, device.messages.end(),
                             [](const QString& m) { return m.contains("photo_status"); }));
        QVERIFY(std::none_of(other.messages.begin(), other.messages.end(),
                             [](const QString& m) { return m.contains("road-1"); }));
    }

    void aReconnectedDeviceHearsWhatItMissed() {
        const QString deviceId = join();
        {
            TestDeviceSocket device(m_server->port(), *m_server->token(), deviceId);
            QVERIFY(device.waitConnected());
            QCOMPARE(
                m_client
                    ->upload(*m_server->token(), deviceId, m_event.eventId(), "Ada", "Hi", scene())
                    .status,
                200);
            QVERIFY(waitForMessage(device, "keepsake_ready", "road-1"));
        }
        TestDeviceSocket again(m_server->port(), *m_server->token(), deviceId);
        QVERIFY(again.waitConnected());
        QVERIFY(parsed(again.messages.first()).value("type", "") == "connected");
        QVERIFY(waitForMessage(again, "photo_status", "road-1"));
        QVERIFY(waitForMessage(again, "keepsake_ready", "road-1"));
    }
};

QTEST_MAIN(TestKeepsakes)
#include "test_keepsakes.moc"
