/*
 * Gives a test its own gateway, server thread and event folder, and records what the screen under
 * test hands on. start() has to run before services(), because services() passes out the raw
 * pointer to the server that start() creates. Events are written through EventStorage into the
 * temporary folder, and the dashboard callback stores its call count and last event here for the
 * test to read.
 */
#pragma once

#include "event/event_files.h"
#include "event/event_storage.h"
#include "server/local_event_server.h"
#include "server/server_thread.h"
#include "support/dev_gateway_fixture.h"
#include "support/host_process.h"
#include "support/test_support.h"
#include "ui/ai_setup/ai_setup_services.h"

#include <QDir>
#include <QTemporaryDir>

#include <memory>

// What the AI setup screen runs on in the tests: a real server on a free loopback port with the
// development gateway attached, and events in a temporary folder.
class AiSetupFixture {
public:
    static constexpr const char* registerPath = "/internal/event-styles/register";

    // The variable is set for the whole process, so code that reads APPDATA later lands inside
    // this fixture's temporary folder.
    AiSetupFixture() { qputenv("APPDATA", m_dir.filePath(QStringLiteral("appdata")).toUtf8()); }

    glimmora::test::DevGatewayFixture& gateway() { return m_gateway; }
    int registrations() const { return m_gateway.gateway->requestCount(registerPath); }
    int dashboardsShown() const { return m_dashboards; }
    const std::optional<glimmora::EventModel>& dashboardEvent() const { return m_dashboardEvent; }

    // A fresh server and gateway for each test.
    bool start() {
        using namespace glimmora;
        // The gateway comes up first because its URL is read below for the client.
        if (!m_gateway.start()) {
            return false;
        }
        m_server =
            std::make_unique<ServerThread>(std::make_unique<LocalEventServer>(test::freePort()));
        const QUrl url = m_gateway.url();
        auto attach = [url](LocalEventServer& server) {
            server.configureAiGateway(
                std::make_shared<AiGatewayClient>(url,
                                                  AiGatewayTimeouts{std::chrono::seconds(60),
                                                                    std::chrono::seconds(60),
                                                                    std::chrono::seconds(60)},
                                                  test::DevGatewayFixture::trusted()),
                test::DevGatewayFixture::credentials());
        };
        // Waiting here means the client is attached before a test uses the server.
        test::wait(m_server->call(std::move(attach)));
        m_dashboards = 0;
        m_dashboardEvent.reset();
        return true;
    }
    void stop() {
        // The server holds a client for the gateway, so it goes first.
        m_server.reset();
        m_gateway.gateway.reset();
    }

    glimmora::EventModel newEvent(glimmora::EventAiSettings ai = {}) {
        using namespace glimmora;
        NewEvent request;
        request.eventName = QStringLiteral("Gala %1").arg(++m_eventNumber);
        request.clientName = QStringLiteral("Ada Lovelace");
        request.eventDate = DateTime::local(QDate(2026, 3, 7), QTime(18, 0));
        request.saveLocation = m_dir.filePath(QStringLiteral("events"));
        QDir().mkpath(request.saveLocation);
        EventModel event = test::wait(EventStorage::createEvent(request));
        // Default settings need no second write; other settings are saved over the document that
        // createEvent made. The number in the name keeps events of one fixture apart: Gala 1, then
        // Gala 2.
        if (ai != EventAiSettings()) {
            event = event.copyWith({.ai = ai});
            test::wait(EventStorage::saveEvent(event));
        }
        return event;
    }

    static QString documentPath(const glimmora::EventModel& event) {
        return QDir(event.eventFolderPath()).filePath(QStringLiteral("event.json"));
    }

    glimmora::AiSetupServices services() {
        glimmora::AiSetupServices services;
        services.server = m_server.get();
        // The callback captures the fixture itself, so the fixture must outlive every controller
        // built from these services.
        services.continueToDashboard = [this](glimmora::EventModel event) {
            ++m_dashboards;
            m_dashboardEvent = std::move(event);
        };
        return services;
    }

private:
    QTemporaryDir m_dir;
    glimmora::test::DevGatewayFixture m_gateway;
    std::unique_ptr<glimmora::ServerThread> m_server;
    int m_dashboards = 0;
    std::optional<glimmora::EventModel> m_dashboardEvent;
    int m_eventNumber = 0;
};
