// A guest in a real headless Chromium, played by puppeteer (guest_page_driver.mjs), uses the page
// that the join link opens, against a server on loopback.

#include "ai/ai_template_library.h"
#include "base/app_paths.h"
#include "base/json_values.h"
#include "event/event_files.h"
#include "livewall/live_wall_photo_scan.h"
#include "server/local_event_server.h"
#include "support/dev_gateway_fixture.h"
#include "support/picture_comparison.h"
#include "support/screenshots.h"
#include "support/test_support.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include <functional>

using namespace glimmora;

namespace {

// Passes bytes both ways between the browser and the server, and once cuts the connection that
// carries the first upload in the middle of the server's answer, as a Wi-Fi drop would: the
// photo is stored, but the browser sees the send fail.
class CuttingProxy : public QObject {
public:
    explicit CuttingProxy(quint16 target) : m_target(target) {
        m_listener.listen(QHostAddress::LocalHost, 0);
        m_port = m_listener.serverPort();
        connect(&m_listener, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* browser = m_listener.nextPendingConnection()) {
                pair(browser);
            }
        });
    }
    quint16 port() const { return m_port; }
    bool cut() const { return m_cut; }

    // The venue's Wi-Fi goes: every connection drops and new ones are refused.
    void goDown() {
        m_listener.close();
        for (QTcpSocket* browser : m_listener.findChildren<QTcpSocket*>()) {
            browser->abort();
        }
    }
    bool comeBack() { return m_listener.listen(QHostAddress::LocalHost, m_port); }

private:
    void pair(QTcpSocket* browser) {
        browser->setParent(&m_listener);
        auto* server = new QTcpSocket(browser);
        auto uploading = std::make_shared<bool>(false);
        server->connectToHost(QHostAddress::LocalHost, m_target);
        connect(browser, &QTcpSocket::readyRead, server, [=, this] {
            const QByteArray bytes = browser->readAll();
            if (!m_cut && bytes.contains("POST /upload")) {
                *uploading = true;
            }
            server->write(bytes);
        });
        connect(server, &QTcpSocket::readyRead, browser, [=, this] {
            const QByteArray bytes = server->readAll();
            if (*uploading && !m_cut) {
                m_cut = true;
                browser->write(bytes.left(12));
                browser->waitForBytesWritten(1000);
                browser->abort();
                server->abort();
                return;
            }
            browser->write(bytes);
        });
        connect(server, &QTcpSocket::disconnected, browser, &QTcpSocket::disconnectFromHost);
        connect(browser, &QTcpSocket::disconnected, server, &QTcpSocket::disconnectFromHost);
        connect(browser, &QTcpSocket::disconnected, browser, &QObject::deleteLater);
    }

    quint16 m_target;
    quint16 m_port = 0;
    QTcpServer m_listener;
    bool m_cut = false;
};

QString writePhoto(const QString& folder, const QString& name, QColor colour) {
    QImage image(1600, 1200, QImage::Format_RGB32);
    image.fill(colour);
    QPainter painter(&image);
    for (int i = 0; i < 40; ++i) {
        painter.fillRect(i * 40, (i * 97) % 1100, 200, 100,
                         QColor::fromHsv((i * 37) % 360, 200, 220));
    }
    painter.end();
    const QString path = QDir(folder).filePath(name);
    image.save(path, "JPEG", 95);
    return path;
}

// Compares a screenshot that the driver saved with its reference, within the tolerance that
// text rendering needs.
QString goldenFailure(const QString& name) {
    const QImage shot(QDir(test::screenshotFolder()).filePath(name + ".png"));
    if (shot.isNull()) {
        return QStringLiteral("no screenshot ") + name;
    }
    const QImage small =
        shot.scaled(shot.size() / 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return test::checkGolden(small, QStringLiteral(GLIMMORA_GUEST_PAGE_GOLDEN), name).failure;
}

} // namespace

class TestGuestPageBrowser : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<LocalEventServer> m_server;
    QString m_folder;
    test::DevGatewayFixture m_gateway;

    void serve(bool collectPhoneNumber, const EventAiSettings& ai = {},
               std::shared_ptr<AiGatewayCredentialProvider> credentials = {}) {
        const EventModel event = EventFiles::createEvent({.clientName = "Acme & <Sons>",
                                                          .collectPhoneNumber = collectPhoneNumber,
                                                          .eventDate = DateTime::nowLocal(),
                                                          .eventName = "Spring Gala",
                                                          .saveLocation = m_dir->path()});
        m_folder = event.eventFolderPath();
        m_server = std::make_unique<LocalEventServer>(0);
        if (credentials) {
            m_server->configureAiGateway(m_gateway.client(), credentials);
        }
        m_server->configureEvent({.eventId = event.eventId(),
                                  .eventName = event.eventName(),
                                  .clientName = event.clientName(),
                                  .eventFolderPath = m_folder,
                                  .collectPhoneNumber = collectPhoneNumber,
                                  .isActive = true,
                                  .ai = ai});
        test::wait(m_server->start());
    }

    QString link(quint16 port = 0) const {
        QUrl url(m_server->joinUrlFor(QStringLiteral("127.0.0.1")));
        if (port != 0) {
            url.setPort(port);
        }
        return url.toString();
    }

    QStringList photos(int count) const {
        QStringList paths;
        const QColor colours[] = {QColor(40, 90, 160), QColor(170, 60, 40), QColor(60, 150, 70)};
        for (int i = 0; i < count; ++i) {
            paths << writePhoto(m_dir->path(), QStringLiteral("pick%1.jpg").arg(i), colours[i % 3]);
        }
        return paths;
    }

    // Runs one scenario of the driver; `onStop` acts on each point where the guest waits.
    Json drive(const QString& scenario, const QString& url, const QStringList& photoPaths = {},
               const std::function<void(const QString&)>& onStop = {}) {
        Json config = Json::object();
        config["scenario"] = scenario.toStdString();
        config["url"] = url.toStdString();
        config["chromium"] = GLIMMORA_CHROMIUM;
        config["modules"] = GLIMMORA_BROWSER_MODULES;
        config["shots"] = test::screenshotFolder().toStdString();
        config["name"] = "Ann";
        config["message"] = "Happy <b>spring</b> & all";
        Json files = Json::array();
        for (const QString& path : photoPaths) {
            files.push_back(path.toStdString());
        }
        config["photos"] = files;
        config["styleId"] = "s1";

        QProcess node;
        node.setProcessChannelMode(QProcess::SeparateChannels);
        node.start(QStringLiteral(GLIMMORA_NODE),
                   {QStringLiteral(GLIMMORA_GUEST_PAGE_DRIVER),
                    QString::fromStdString(dumpJson(config).toStdString())});
        if (!node.waitForStarted(10000)) {
            return Json{{"error", "node did not start"}};
        }
        Json last;
        const bool ended = QTest::qWaitFor(
            [&] {
                while (node.canReadLine()) {
                    const Json line = Json::parse(node.readLine().toStdString(), nullptr, false);
                    if (line.contains("at")) {
                        if (onStop) {
                            onStop(QString::fromStdString(line["at"].get<std::string>()));
                        }
                        node.write("\n");
                    } else if (!line.is_discarded()) {
                        last = line;
                    }
                }
                return node.state() == QProcess::NotRunning;
            },
            240000);
        if (!ended) {
            node.kill();
            node.waitForFinished();
        }
        if (last.is_null()) {
            return Json{{"error", node.readAllStandardError().toStdString()}};
        }
        return last;
    }

    QStringList photoFiles(const char* pattern) const {
        return QDir(joinPath(m_folder, "Photos")).entryList({pattern}, QDir::Files, QDir::Name);
    }

    QList<Json> records() const {
        QList<Json> found;
        for (const QString& name : photoFiles("photo_*.json")) {
            found << Json::parse(
                test::readFile(joinPath(joinPath(m_folder, "Photos"), name)).toStdString());
        }
        return found;
    }

    qsizetype csvRows() const {
        return test::readFile(joinPath(m_folder, "guest_data.csv")).trimmed().count('\n');
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        qputenv("APPDATA", m_dir->filePath("appdata").toUtf8());
    }
    void cleanup() {
        if (m_server) {
            test::wait(m_server->stop());
        }
        m_server.reset();
        m_gateway.gateway.reset();
        m_dir.reset();
    }

    void twoPhotosLandInThePhotosFolder() {
        serve(false);
        // The third is put back before sending.
        const QStringList picked = photos(3);
        const Json result = drive(QStringLiteral("two_photos"), link(), picked);
        QVERIFY2(result.value("done", false), dumpJson(result).constData());
        QCOMPARE(result["errors"].size(), 0u);
        QCOMPARE(result["title"].get<std::string>(), "Spring Gala");
        // The operator's text is shown as text.
        QCOMPARE(result["client"].get<std::string>(), "Acme & <Sons>");
        QVERIFY(result["states"] == Json::parse(R"(["Sent","Sent"])"));
        QCOMPARE(result["nameKept"].get<std::string>(), "Ann");
        for (const char* shot : {"guest_page_two_photos_filled", "guest_page_sent"}) {
            const QString failure = goldenFailure(QLatin1String(shot));
            QVERIFY2(failure.isEmpty(), qPrintable(failure));
        }

        const QStringList stored = photoFiles("photo_*.jpg");
        QCOMPARE(stored.size(), 2);
        QList<QByteArray> sentBytes = {test::readFile(picked[0]), test::readFile(picked[1])};
        for (const QString& name : stored) {
            // Stored as taken, byte for byte.
            QVERIFY(
                sentBytes.removeOne(test::readFile(joinPath(joinPath(m_folder, "Photos"), name))));
        }
        const QList<Json> saved = records();
        QCOMPARE(saved.size(), 2);
        for (const Json& record : saved) {
            QCOMPARE(record["guestName"].get<std::string>(), "Ann");
            QCOMPARE(record["guestMessage"].get<std::string>(), "Happy <b>spring</b> & all");
            QVERIFY(record["deviceId"] == result["deviceId"]);
            QVERIFY(!record.contains("phoneNumber"));
        }
        QVERIFY(saved[0]["submissionId"] != saved[1]["submissionId"]);
        QCOMPARE(csvRows(), 2);
        LiveWallPhotoScan wall;
        const auto onWall = wall.scan(m_folder);
        QVERIFY(onWall);
        QCOMPARE(onWall->size(), 2);
    }

    void aReloadKeepsTheDeviceId() {
        serve(false);
        bool connected = false;
        const Json result = drive(QStringLiteral("reload"), link(), {}, [&](const QString&) {
            connected =
                QTest::qWaitFor([&] { return m_server->connectedDeviceCount() == 1; }, 10000);
        });
        QVERIFY2(result.value("done", false), dumpJson(result).constData());
        QCOMPARE(result["deviceIds"].size(), 2u);
        QVERIFY(result["deviceIds"][0] == result["deviceIds"][1]);
        QVERIFY(connected);
    }

    void thePhoneNumberIsCheckedBeforeSending() {
        serve(true);
        const Json result = drive(QStringLiteral("phone"), link(), photos(1));
        QVERIFY2(result.value("done", false), dumpJson(result).constData());
        QCOMPARE(result["missing"].get<std::string>(), "Please type your phone number.");
        QCOMPARE(result["malformed"].get<std::string>(),
                 "Type exactly ten digits, with no spaces or country code.");
        QCOMPARE(result["invalid"].get<std::string>(), "true");
        QCOMPARE(result["uploadsBeforeValid"].get<int>(), 0);
        const QList<Json> saved = records();
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved[0]["phoneNumber"].get<std::string>(), "5551234567");
    }

    // The server stores the photo but its answer is lost: the page sends the same submission
    // again and the photo is stored once.
    void aSendCutOffIsRetriedAndStoredOnce() {
        serve(false);
        CuttingProxy proxy(quint16(m_server->port()));
        const Json result = drive(QStringLiteral("cut"), link(proxy.port()), photos(1));
        QVERIFY2(result.value("done", false), dumpJson(result).constData());
        QVERIFY(proxy.cut());
        QVERIFY(result["uploads"].get<int>() >= 2);
        QCOMPARE(photoFiles("photo_*.jpg").size(), 1);
        QCOMPARE(records().size(), 1);
        QCOMPARE(csvRows(), 1);
    }

    // The network goes and comes back: the page joins again on its own, keeps its device id and
    // sends.
    void thePageReconnectsWhenTheNetworkComesBack() {
        serve(false);
        CuttingProxy proxy(quint16(m_server->port()));
        bool cameBack = false;
        const Json result =
            drive(QStringLiteral("outage"), link(proxy.port()), photos(1), [&](const QString& at) {
                if (at == u"connected") {
                    proxy.goDown();
                } else if (at == u"offline") {
                    cameBack = proxy.comeBack();
                }
            });
        QVERIFY2(result.value("done", false), dumpJson(result).constData());
        QVERIFY(cameBack);
        QVERIFY(result["deviceIds"].size() >= 2u);
        QVERIFY(result["deviceIds"].front() == result["deviceIds"].back());
        QCOMPARE(result["offline"].get<std::string>(),
                 "We can't reach the event right now. Check that your phone is on the venue's "
                 "Wi-Fi; this page keeps trying.");
        QCOMPARE(records().size(), 1);
    }

    void aPausedEventShowsItsMessage() {
        serve(false);
        const Json result = drive(QStringLiteral("pause"), link(), {}, [this](const QString& at) {
            if (at == u"joined") {
                m_server->holdEvent();
            } else if (at == u"paused") {
                m_server->configureEvent({.eventId = m_server->eventId().value_or(QString()),
                                          .eventName = QStringLiteral("Spring Gala"),
                                          .eventFolderPath = m_folder,
                                          .isActive = true});
                m_server->resumeEventSession();
            }
        });
        QVERIFY2(result.value("done", false), dumpJson(result).constData());
        QCOMPARE(result["paused"]["notice"].get<std::string>(),
                 "This event is not taking photos right now. When it starts again, scan the code "
                 "on the screen.");
        QCOMPARE(result["paused"]["sendDisabled"].get<bool>(), true);
        QCOMPARE(result["changed"].get<std::string>(),
                 "The code on the screen has changed. Scan it again to keep sending photos.");
        const QString failure = goldenFailure(QStringLiteral("guest_page_paused"));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }

    // Through the development gateway: the picture comes back to save, and nothing is stored.
    void anAiStyleRoundTrip_data() {
        QTest::addColumn<bool>("credential");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("detail");
        QTest::newRow("picture") << true << QStringLiteral("sent") << QString();
        QTest::newRow("no credential")
            << false << QStringLiteral("failed")
            << QStringLiteral("AI pictures are not available at this event right now.");
    }
    void anAiStyleRoundTrip() {
        QFETCH(bool, credential);
        QFETCH(QString, state);
        QFETCH(QString, detail);
        QVERIFY(m_gateway.start());
        auto credentials = test::DevGatewayFixture::credentials();
        const EventAiStyle style(EventAiStyle::Fields{
            .id = "s1",
            .name = "Astronaut",
            .prompt = AiTemplateLibrary::findTemplate(QStringLiteral("astronaut"))->prompt,
            .templateId = QStringLiteral("astronaut")});
        serve(false, EventAiSettings(true, {style}), credentials);
        // Without a credential no style is offered: this one goes after the server started.
        if (!credential) {
            credentials->credential.reset();
        }
        const Json result = drive(QStringLiteral("ai"), link(), photos(1));
        QVERIFY2(result.value("done", false), dumpJson(result).constData());
        QVERIFY(result["styles"] == Json::parse(R"(["No style: share my photo","Astronaut"])"));
        QCOMPARE(QString::fromStdString(result["state"].get<std::string>()), state);
        QCOMPARE(QString::fromStdString(result["detail"].get<std::string>()), detail);
        if (credential) {
            QVERIFY(result["pictureWidth"].get<int>() > 0);
            QCOMPARE(result["save"]["text"].get<std::string>(), "Save to phone");
            QCOMPARE(result["save"]["href"].get<std::string>(), "blob:");
        }
        QVERIFY(photoFiles("*").isEmpty());
    }

    void refusedLinksSayWhy_data() {
        QTest::addColumn<bool>("closeEvent");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("notice");
        QTest::newRow("wrong token")
            << false << QStringLiteral("changed")
            << QStringLiteral(
                   "The code on the screen has changed. Scan it again to keep sending photos.");
        QTest::newRow("closed event") << true << QStringLiteral("closed")
                                      << QStringLiteral("This event has ended. Thank you for "
                                                        "your photos!");
    }
    void refusedLinksSayWhy() {
        QFETCH(bool, closeEvent);
        QFETCH(QString, state);
        QFETCH(QString, notice);
        serve(false);
        QUrl url(link());
        if (closeEvent) {
            m_server->endEvent();
        } else {
            QUrlQuery items(url);
            items.removeQueryItem(QStringLiteral("token"));
            items.addQueryItem(QStringLiteral("token"), QStringLiteral("nope"));
            url.setQuery(items);
        }
        const Json result = drive(QStringLiteral("refused"), url.toString());
        QVERIFY2(result.value("done", false), dumpJson(result).constData());
        QCOMPARE(QString::fromStdString(result["state"].get<std::string>()), state);
        QCOMPARE(QString::fromStdString(result["notice"].get<std::string>()), notice);
    }
};

QTEST_MAIN(TestGuestPageBrowser)
#include "test_guest_page_browser.moc"
