#pragma once

#include "platform/native_method_channel.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace glimmora {

enum class ExitResponse { Exit, Cancel };

// Stops the local event server before the application closes, so devices are told and their
// connections closed first.
class AppServerLifecycleController {
public:
    using StopServer = std::function<QCoro::Task<>()>;

    // The desktop host's channel and its method names are a contract with the host and must not
    // change.
    static inline const QString channelName = QStringLiteral("com.quorvel.event/app_lifecycle");

    explicit AppServerLifecycleController(StopServer stopServer)
        : m_stopServer(std::move(stopServer)) {}

    // Stops the server, then lets the application exit; never cancels an exit.
    QCoro::Task<ExitResponse> handleExitRequested();
    // "primaryWindowCloseRequested" stops the server; other methods are not implemented.
    QCoro::Task<QVariant> handleNativeMethodCall(MethodCall call);

private:
    StopServer m_stopServer;
};

} // namespace glimmora
