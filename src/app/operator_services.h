#pragma once

#include "ai/ai_gateway_settings.h"
#include "ai/keychain_credential_provider.h"
#include "export/event_export_service.h"
#include "livewall/live_wall_windows.h"
#include "net/connectivity_monitor.h"
#include "server/local_event_server.h"
#include "server/server_thread.h"
#include "ui/shell/shell_services.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace glimmora {

// The composition root of the operator application: the long-lived services, made once at start
// and passed to the window, which never reaches for them itself. The live wall window makes none.
class OperatorServices {
public:
    // The local event server on its own thread, listening on `port` once started.
    explicit OperatorServices(quint16 port = LocalEventServer::defaultPort);

    ServerThread& serverThread() { return m_serverThread; }
    // The operator's gateway credential, living on the application's thread, where the settings
    // dialog stores and removes the key.
    const std::shared_ptr<KeychainCredentialProvider>& credentialProvider() const {
        return m_credentialProvider;
    }

    // Attaches the gateway client made from the settings (or none) to the server, on the server's
    // thread, reading the operator's credential across threads. Returns why no client was
    // attached, or an empty text.
    QCoro::Task<QString> attachAiGateway(AiGatewaySettings settings);

    // What the operator window is given.
    ShellServices shellServices();

private:
    ServerThread m_serverThread;
    std::shared_ptr<EventExportService> m_exports;
    LiveWallWindows m_liveWalls;
    std::shared_ptr<KeychainCredentialProvider> m_credentialProvider;
    SystemConnectivityMonitor m_connectivity;
};

} // namespace glimmora
