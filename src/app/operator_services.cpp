/*
 * Builds the services the operator window runs on and hands them over as one struct. Work on the
 * event server is passed as a function to the server thread's call(), while the live walls are
 * used directly. The callbacks in the struct capture this object, so it must outlive them.
 */
#include "app/operator_services.h"

#include "ai/cross_thread_credential_provider.h"
#include "base/build_info.h"
#include "export/display_photo_renderer.h"
#include "server/ai_gateway_attachment.h"
#include "update/http_app_update_transport.h"
#include "update/installer_launcher.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>

namespace glimmora {

namespace {

// The guests' keepsakes are the export's display photos, drawn by the export's renderer.
std::unique_ptr<LocalEventServer> makeServer(quint16 port) {
    auto server = std::make_unique<LocalEventServer>(port, HttpLimits());
    server->setKeepsakeRenderer(
        [](const EventModel& event, const QString& photoFile, const GuestExportRecord& record) {
            return DisplayPhotoRenderer::render(event, photoFile, record);
        });
    return server;
}

} // namespace

OperatorServices::OperatorServices(quint16 port)
    : m_serverThread(makeServer(port)), m_exports(std::make_shared<EventExportService>()),
      m_credentialProvider(std::make_shared<KeychainCredentialProvider>()) {}

// The settings come by value because the coroutine can outlive the caller's argument; they are
// then moved into the function that is handed to the server thread.
QCoro::Task<QString> OperatorServices::attachAiGateway(AiGatewaySettings settings) {
    auto provider = std::make_shared<CrossThreadCredentialProvider>(m_credentialProvider,
                                                                    QCoreApplication::instance());
    const auto attach = [settings = std::move(settings),
                         provider = std::move(provider)](LocalEventServer& server) {
        // The qualification is needed: inside a member function the plain name finds this class's
        // own one-argument method, not the free function.
        return glimmora::attachAiGateway(server, settings, provider);
    };
    co_return co_await m_serverThread.call(attach);
}

// Each call makes a new update transport and launcher, while the credential provider, exports and
// live walls are the same ones every time.
ShellServices OperatorServices::shellServices() {
    AppUpdateServices update;
    update.versionText = QCoreApplication::applicationVersion();
    update.trustedHost = QString::fromLatin1(BuildInfo::updateHost);
    update.transport = std::make_shared<HttpAppUpdateTransport>();
    update.launcher = std::make_shared<SystemInstallerLauncher>();
    update.connectivity = &m_connectivity;
    return {
        .stopServer =
            [this] {
                return m_serverThread.call([](LocalEventServer& server) { return server.stop(); });
            },
        .credentialProvider = m_credentialProvider,
        .applyAiGateway = [this](const AiGatewaySettings& saved) { attachAiGateway(saved); },
        .serverThread = &m_serverThread,
        .exports = m_exports,
        .liveWalls = &m_liveWalls,
        .moderationChanged =
            [this](const QString& eventId) {
                // The handler does not wait for either notification to finish; the empty callbacks
                // ignore their completion.
                QCoro::connect(m_liveWalls.notifyModerationChanged(eventId), &m_liveWalls, [] {});
                // The guests' phones show their photos' status too.
                QCoro::connect(m_serverThread.call(
                                   [](LocalEventServer& server) { server.moderationChanged(); }),
                               &m_liveWalls, [] {});
            },
        .update = std::move(update),
        .rememberPlacement = true,
    };
}

} // namespace glimmora
