/*
 * Builds the services a dashboard needs and plays the phones that talk to its server. A test calls
 * startServerThread, makes events with newEvent, passes services() to the dashboard and finishes
 * with endServerThread. services() hands out plain pointers to the server and the live walls and
 * callbacks that hold this, so it must be called after the server has started, and the fixture
 * must outlive whatever uses the result. joinStatus and Guest reach the server over real HTTP,
 * while the counters tell a test what the dashboard asked for.
 */
#pragma once

#include "base/app_paths.h"
#include "base/json_values.h"
#include "event/event_files.h"
#include "event/event_storage.h"
#include "export/event_export_service.h"
#include "livewall/live_wall_windows.h"
#include "server/local_event_server.h"
#include "server/server_thread.h"
#include "support/host_process.h"
#include "support/server_test_client.h"
#include "support/test_support.h"
#include "ui/dashboard/dashboard_services.h"

#include <QCoro/QCoroTimer>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrlQuery>

#include <chrono>
#include <memory>
#include <optional>

// What a dashboard runs on in the tests: a real server on a free loopback port, events in a
// temporary folder, the export service, the program itself for live walls, and a folder picker
// that answers after a moment.
class DashboardFixture {
public:
    DashboardFixture() {
        // Set before the services are made, so that any path they take from APPDATA lies in the
        // temporary folder.
        qputenv("APPDATA", m_dir.filePath(QStringLiteral("appdata")).toUtf8());
        m_exports = std::make_shared<glimmora::EventExportService>();
        m_walls = std::make_unique<glimmora::LiveWallWindows>(QStringLiteral(GLIMMORA_APP_PATH));
    }

    QString path(const QString& name) const { return m_dir.filePath(name); }
    quint16 port() const { return m_port; }
    // Valid only between startServerThread and endServerThread; outside that there is no server to
    // refer to.
    glimmora::ServerThread& server() { return *m_server; }
    glimmora::LiveWallWindows& walls() { return *m_walls; }
    int homeShown() const { return m_homeShown; }
    int folderAsked() const { return m_folderAsked; }
    void setExportFolder(std::optional<QString> folder) { m_exportFolder = std::move(folder); }

    // A fresh server for each test.
    void startServerThread() {
        m_port = glimmora::test::freePort();
        m_server = std::make_unique<glimmora::ServerThread>(
            std::make_unique<glimmora::LocalEventServer>(m_port));
        // Only the counters start again. The export folder and the event number carry over, so a
        // test that relies on the picker's answer should set it itself.
        m_homeShown = 0;
        m_folderAsked = 0;
    }
    void endServerThread() {
        // The stop is waited for before the thread object is dropped. Pointers that services()
        // gave out earlier are invalid after this.
        glimmora::test::wait(
            m_server->call([](glimmora::LocalEventServer& server) { return server.stop(); }));
        m_server.reset();
    }

    glimmora::EventModel newEvent(glimmora::EventStatus status = glimmora::EventStatus::Running,
                                  QList<glimmora::EventAiStyle> styles = {}) {
        using namespace glimmora;
        NewEvent request;
        // The number keeps rising for the fixture's whole life, giving "Gala 1", "Gala 2" and so
        // on, so event folders in the shared location don't collide.
        request.eventName = QStringLiteral("Gala %1").arg(++m_eventNumber);
        request.clientName = QStringLiteral("Ada Lovelace");
        request.eventDate = DateTime::local(QDate(2026, 3, 7), QTime(18, 0));
        request.saveLocation = m_dir.filePath(QStringLiteral("events"));
        QDir().mkpath(request.saveLocation);
        EventModel event = test::wait(EventStorage::createEvent(request));
        // Styles aren't part of the request, so they are added to the finished event and saved in
        // a second step.
        if (!styles.isEmpty()) {
            event = event.copyWith({.ai = EventAiSettings(true, styles)});
            test::wait(EventStorage::saveEvent(event));
        }
        // Comes last, so the paused or closed event already has its styles. With any other status
        // the event is returned as it was created.
        if (status == EventStatus::Paused) {
            event = test::wait(EventStorage::pauseEvent(event));
        } else if (status == EventStatus::Closed) {
            event = test::wait(EventStorage::closeEvent(event));
        }
        return event;
    }

    glimmora::DashboardServices services() {
        using namespace glimmora;
        DashboardServices services;
        services.server = m_server.get();
        services.exports = m_exports;
        services.liveWalls = m_walls.get();
        services.localAddress = []() -> QCoro::Task<QString> { co_return "127.0.0.1"; };
        services.chooseExportFolder = [this]() -> QCoro::Task<std::optional<QString>> {
            // Counted before the wait, so a test can see that the picker was asked for while it is
            // still open.
            ++m_folderAsked;
            // The picker stays open for a moment, as the operator looks for a folder.
            co_await QCoro::sleepFor(std::chrono::milliseconds(200));
            // A copy: QCoro's co_return moves from a named value it is given.
            co_return std::optional<QString>(m_exportFolder);
        };
        services.showHome = [this] { ++m_homeShown; };
        return services;
    }

    // What a phone does with the link: ask the server to join, over loopback.
    static int joinStatus(const QString& joinUrl) {
        QNetworkAccessManager network;
        // Keeps a proxy set on the machine from taking the loopback request.
        network.setProxy(QNetworkProxy::NoProxy);
        QUrl url(joinUrl);
        // Only the host is replaced; the link's port, path and query stay as they were.
        url.setHost(QStringLiteral("127.0.0.1"));
        QNetworkReply* reply = network.get(QNetworkRequest(url));
        QSignalSpy finished(reply, &QNetworkReply::finished);
        finished.wait(10000);
        // Without an HTTP response the attribute is empty and the result is 0, which no real
        // status equals.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        reply->deleteLater();
        return status;
    }

    // A guest's phone joined with the link and holding its socket, sending photos.
    class Guest {
    public:
        // m_link is declared first and therefore initialised first, as the client's port and the
        // token are both read from it.
        explicit Guest(const QString& joinUrl)
            : m_link(joinUrl), m_client(m_link.port()),
              m_token(QUrlQuery(m_link).queryItemValue(QStringLiteral("token"))) {
            const QByteArray join =
                m_client.get(m_link.path() + u'?' + m_link.query(QUrl::FullyEncoded)).body;
            // The server assigns the device id in its answer to the join, so the join must be
            // finished before the socket is opened or a photo is sent.
            m_deviceId =
                glimmora::jsonText(glimmora::jsonMember(glimmora::parseJson(join), "deviceId"));
            m_socket = std::make_unique<glimmora::test::TestDeviceSocket>(m_link.port(), m_token,
                                                                          m_deviceId);
        }
        bool connected() { return m_socket->waitConnected(); }
        glimmora::test::HttpResult upload() {
            return m_client.upload(m_token, m_deviceId,
                                   QUrlQuery(m_link).queryItemValue(QStringLiteral("eventId")),
                                   QStringLiteral("Ann"), QStringLiteral("Hello"),
                                   QByteArray("\xff\xd8\xff\xe0 a photo", 13));
        }

    private:
        QUrl m_link;
        glimmora::test::ServerTestClient m_client;
        QString m_token;
        QString m_deviceId;
        std::unique_ptr<glimmora::test::TestDeviceSocket> m_socket;
    };

    // Makes the event's photos folder unusable in a way that binds every user, root too: a file
    // where the folder should be. Undone by mendPhotos.
    static void breakPhotos(const glimmora::EventModel& event) {
        const QString photos = glimmora::joinPath(event.eventFolderPath(), "Photos");
        // The folder has to go before a file can take its name. Photos in it are lost, and
        // mendPhotos brings back an empty folder.
        QDir(photos).removeRecursively();
        glimmora::test::writeFile(photos, "not a folder");
    }
    static void mendPhotos(const glimmora::EventModel& event) {
        const QString photos = glimmora::joinPath(event.eventFolderPath(), "Photos");
        QFile::remove(photos);
        QDir().mkpath(photos);
    }

    // A missing link and a missing key both give empty text, so a test can compare without
    // checking the link first.
    static QString queryValue(const std::optional<QString>& url, const QString& key) {
        return url ? QUrlQuery(QUrl(*url)).queryItemValue(key) : QString();
    }

private:
    // Declared first and so destroyed last: the server, exports and live walls are gone before
    // their folder is removed.
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    std::unique_ptr<glimmora::ServerThread> m_server;
    std::shared_ptr<glimmora::EventExportService> m_exports;
    std::unique_ptr<glimmora::LiveWallWindows> m_walls;
    int m_homeShown = 0;
    int m_folderAsked = 0;
    std::optional<QString> m_exportFolder;
    int m_eventNumber = 0;
};
