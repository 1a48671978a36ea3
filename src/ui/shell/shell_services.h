#pragma once

#include "ai/ai_gateway_settings.h"
#include "ai/keychain_credential_provider.h"
#include "server/app_server_lifecycle_controller.h"
#include "update/app_update_controller.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace glimmora {

class EventExportService;
class FileDialogs;
class LiveWallWindows;
class ServerThread;

// What the operator window is given by the application (see OperatorServices), so that a test
// can hand it fakes or real services of its choosing.
struct ShellServices {
    // Stops the local event server; awaited before the window closes or the application exits.
    AppServerLifecycleController::StopServer stopServer;
    // Where the AI Gateway dialog stores and removes the account key.
    std::shared_ptr<KeychainCredentialProvider> credentialProvider;
    // Attaches a gateway made from settings the operator saved.
    std::function<void(const AiGatewaySettings&)> applyAiGateway;
    // The one local event server, on its own thread; the dashboard needs it.
    ServerThread* serverThread = nullptr;
    // Outlive every screen: an export or a live wall goes on while screens come and go.
    std::shared_ptr<EventExportService> exports;
    LiveWallWindows* liveWalls = nullptr;
    // The folder and file pickers; the desktop's own when none are given.
    std::shared_ptr<FileDialogs> dialogs;
    // The address the join link names this PC by; the network's own when none is given.
    std::function<QCoro::Task<QString>()> localAddress;
    // Told, with the event's id, once the operator's hiding or approving of photos is written, so
    // that the wall follows at once; without it the wall sees the change on its next pass.
    std::function<void(const QString& eventId)> moderationChanged;
    // The update's version, host, transport and launcher; the window adds the server, the
    // screens and closing. Without it the run has no update.
    std::optional<AppUpdateServices> update;
    // Whether the window opens with the size, place and maximised state it had when it last
    // closed (kept in the application's QSettings); tests leave it off.
    bool rememberPlacement = false;
};

} // namespace glimmora
